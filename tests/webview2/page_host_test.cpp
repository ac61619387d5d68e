// The page host where no WebView2 runtime can be had (as under wine): the real loader beside the
// test program looks for one and finds none, which is told in the user's words with the loader's
// own error and logged, and a window gets no page host.
#include "framework/win32/page_host.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/win32/webview2_com.hpp"
#include "framework/win32/webview2_loader.hpp"
#include "support/temp_env.hpp"
#include "webview2/plain_window.hpp"

namespace tovra::framework::win32 {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using testing::PlainWindow;

TEST(PageHost, TheRealLoaderWithoutARuntimeGivesTheRuntimeMissingError) {
  // Asked first because a loader that cannot be loaded also gives an error starting with
  // kRuntimeMissing, so without this check a missing DLL would look much like the missing runtime
  // tested here.
  ASSERT_TRUE(webview2::load_loader_beside_program())
      << "WebView2Loader.dll should be beside the test program";
  tovra::testing::TempDir temp;
  PlainWindow window;
  ASSERT_NE(window.hwnd(), nullptr);
  Builder builder;
  AppContext context;
  // The builder and context are passed by address, so they are locals that outlive the call and
  // the host it might return.
  PageServices services{nullptr, &builder, &context, temp / "webview"};

  ::testing::internal::CaptureStderr();
  // The capture surrounds this one call, so the text compared below is what making the host logged
  // and nothing from the set-up.
  auto host = create_page_host(window, services);
  const std::string logged = ::testing::internal::GetCapturedStderr();

  // A success has to end the test here, since the checks below read error().
  ASSERT_FALSE(host) << "a webview was made; is there a WebView2 runtime here?";
  EXPECT_THAT(host.error(),
              StartsWith(std::string(webview2::kRuntimeMissing) +
                         ": install the Microsoft Edge WebView2 Runtime, then start Tovra again"));
  // The loader's own answer: no runtime found.
  EXPECT_THAT(host.error(), HasSubstr("(error 0x80070002: "));
  EXPECT_THAT(logged, HasSubstr("[webview] " + host.error()));
  // The window tells the user itself; the host does not show a second message.
  EXPECT_TRUE(window.messages.empty());
}

// The first test needs a working loader beside the test program. If load_loader fell back to that
// one, both cases here would succeed and fail the test.
TEST(PageHost, TheLoaderIsTakenOnlyFromTheFolderGiven) {
  tovra::testing::TempDir temp;
  struct Case {
    const char* name;
    void (*prepare)(const std::filesystem::path& folder);
    const char* says;
  } cases[] = {
      {"no loader", [](const std::filesystem::path&) {}, "could not be loaded"},
      {"a loader that is no library",
       [](const std::filesystem::path& folder) {
         tovra::testing::write_file(folder / "WebView2Loader.dll", "not a library");
       },
       "could not be loaded"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases get folders "0" and "1" of their own, so the bad DLL written for one is not found
    // by another.
    const auto folder = temp / std::to_string(n++);
    std::filesystem::create_directories(folder);
    c.prepare(folder);
    auto loaded = webview2::load_loader(folder);
    ASSERT_FALSE(loaded);
    EXPECT_THAT(loaded.error(), StartsWith(std::string(webview2::kRuntimeMissing) + ": "));
    EXPECT_THAT(loaded.error(), HasSubstr("WebView2Loader.dll"));
    EXPECT_THAT(loaded.error(), HasSubstr(c.says));
  }
}

// HRESULT_FROM_WIN32 puts the Win32 code in the low 16 bits under 0x8007, so file not found (2)
// reads 0x80070002 and path not found (3) reads 0x80070003. Both count as a missing runtime.
TEST(PageHost, EnvironmentFailuresSayWhetherTheRuntimeIsMissing) {
  const std::pair<HRESULT, const char*> missing[] = {
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "(error 0x80070002: "},
      {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "(error 0x80070003: "},
  };
  for (const auto& [result, code] : missing) {
    const std::string text = webview2::environment_failure_text(result);
    EXPECT_THAT(text, StartsWith(std::string(webview2::kRuntimeMissing) + ": "));
    EXPECT_THAT(text, HasSubstr(code));
    EXPECT_THAT(text, ::testing::EndsWith(")"));
  }
  // Access denied (5) has the same 0x8007 form but says nothing about a missing runtime, so the
  // text must not send the user to install one.
  EXPECT_EQ(webview2::environment_failure_text(E_ACCESSDENIED),
            "The webview could not start (0x80070005)");
}

TEST(PageHost, HandlersAnswerForTheirInterfaceAndLiveByTheirReferences) {
  using namespace webview2;
  // Both counters are static because a local class such as Tracker cannot use the automatic
  // variables of the function around it.
  static int invoked = 0;
  static int alive = 0;
  struct Tracker {
    Tracker() { ++alive; }
    // Copies are counted too. With no move constructor, moving the callback into the handler also
    // copies the tracker, and each temporary's destructor takes its count back.
    Tracker(const Tracker&) { ++alive; }
    ~Tracker() { --alive; }
  };
  {
    auto handler =
        Handler<ICoreWebView2NavigationStartingEventHandler, kIidNavigationStartingHandler,
                ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>::
            make([tracker = Tracker()](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) {
              ++invoked;
              return S_FALSE;
            });
    // The temporaries are gone by now, and the one tracker left is inside the handler.
    EXPECT_EQ(alive, 1);
    void* out = nullptr;
    EXPECT_EQ(handler->QueryInterface(kIidNavigationStartingHandler, &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(handler.get()));
    // A successful QueryInterface adds a reference that the caller must give back. One left over
    // would keep the handler, and its tracker, alive past the final check.
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(handler->QueryInterface(IID_IUnknown, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(handler->QueryInterface(kIidWebMessageReceivedHandler, &out), E_NOINTERFACE);
    // `out` still held the pointer from the query before, so null here shows that a refused query
    // clears it.
    EXPECT_EQ(out, nullptr);
    // Called through the interface, as the runtime calls it.
    ICoreWebView2NavigationStartingEventHandler* raw = handler.get();
    // S_FALSE is also a success code but differs from S_OK, so getting it back proves that the
    // callback's own answer is passed on.
    EXPECT_EQ(raw->Invoke(nullptr, nullptr), S_FALSE);
    EXPECT_EQ(invoked, 1);
  }
  // Leaving the block dropped the last reference, which must destroy the handler together with the
  // callback it holds.
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace tovra::framework::win32
