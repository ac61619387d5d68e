// The real pages against the real host, signed in with the local account service: the activity,
// system and cleaning pages show this machine (and a generated home), and every other tab draws
// without its error box. Each page leaves a picture in the build folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/account_service.hpp"
#include "desktop/desktop_harness.hpp"
#include "shell/setup.hpp"

namespace tovra::desktop_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string js(const std::string& text) {
  return nlohmann::json(text).dump();
}

// Clicks the first element matching `selector` whose text or label is `text`.
std::string click_script(const std::string& selector, const std::string& text) {
  return "const hit = [...document.querySelectorAll(" + js(selector) +
         ")].find((e) => e.textContent.trim() === " + js(text) +
         " || e.getAttribute('aria-label') === " + js(text) +
         "); if (!hit) return 'missing'; hit.click(); return 'clicked';";
}

// The text of the first element with this data-testid, or "(none)".
std::string testid_text(WebKitWebView* view, const std::string& test_id) {
  return script_text(view, "const e = document.querySelector('[data-testid=' + " + js(test_id) +
                               " + ']'); return e ? e.textContent : '(none)';");
}

// A window's text as one line per element, for failure messages.
std::string page_text(WebKitWebView* view) {
  return script_text(view, "return document.body.innerText;");
}

// What /proc says of this machine.
struct ProcFacts {
  std::string cpu_name;
  int logical_cpus = 0;
  long long mem_total_kb = 0;
};

ProcFacts read_proc() {
  ProcFacts facts;
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    key.erase(key.find_last_not_of(" \t") + 1);
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    if (key == "processor") ++facts.logical_cpus;
    if (key == "model name" && facts.cpu_name.empty()) facts.cpu_name = value;
  }
  std::ifstream meminfo("/proc/meminfo");
  for (std::string key; meminfo >> key;) {
    long long value = 0;
    std::string unit;
    meminfo >> value >> unit;
    if (key == "MemTotal:") facts.mem_total_kb = value;
  }
  return facts;
}

// CPU ticks (user and system, with the waited-for children's) of process `pid` and of every
// process below it, leaving out the subtrees whose command name is `skip`.
long long tree_ticks(int pid, const std::string& skip = "") {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream stat_file(proc + "/stat");
  std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  const auto open = stat.find('(');
  if (stat.substr(open + 1, close - open - 1) == skip) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long long total = 0;
  // After the name: state is field 3; utime, stime, cutime and cstime are fields 14 to 17.
  for (int at = 3; at <= 17 && fields >> field; ++at)
    if (at >= 14) total += std::atoll(field.c_str());
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(proc + "/task", error)) {
    std::ifstream children(task.path() / "children");
    for (int child = 0; children >> child;) total += tree_ticks(child, skip);
  }
  return total;
}

// CPU ticks (user and system) of process `pid` alone.
long long own_ticks(int pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long long total = 0;
  for (int at = 3; at <= 15 && fields >> field; ++at)
    if (at >= 14) total += std::atoll(field.c_str());
  return total;
}

// Runs the event loop for `duration` as the program does, blocking between events (the tests'
// pump polls, which would show in a CPU figure).
void rest_for(std::chrono::milliseconds duration) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(
      static_cast<guint>(duration.count()),
      [](gpointer data) {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

class PageTour : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<AccountService>(environment_.root() / "account-service");
    ASSERT_TRUE(service_->error().empty()) << service_->error();
    pages_ = std::make_unique<PagesForService>(service_->url());
    ASSERT_TRUE(pages_->error().empty()) << pages_->error();
  }

  // Starts the desktop and signs in; the main window then shows the tabs at their size.
  void start() {
    desktop_ = std::make_unique<Desktop>(pages_->context());
    view_ = desktop_->view("main");
    // The background samplers, as the program starts them (no tray host here, and the fallback
    // show would outlive this desktop).
    shell::start_background_tasks(desktop_->app(), shell::background_tasks());
    ASSERT_TRUE(pump_until([&] { return shows(view_, "sign-in"); }, 30s)) << page_text(view_);
    ASSERT_EQ(sign_in(view_, *service_), "");
    ASSERT_TRUE(pump_until([&] {
      GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view_)));
      int width = 0, height = 0;
      gtk_window_get_size(window, &width, &height);
      return width == 1050 && height == 700;
    }));
    // The pages' console errors, kept for the failure messages.
    ASSERT_EQ(script_text(view_,
                          "window.__tour_errors = [];"
                          "const original = console.error;"
                          "console.error = (...args) => {"
                          "  window.__tour_errors.push(args.map(String).join(' '));"
                          "  original.apply(console, args); };"
                          "return 'hooked';"),
              "hooked");
  }

  // Opens a tab as the user does: from the sidebar, or from the account menu for the profile.
  void open_tab(const std::string& label, const std::string& page_id) {
    if (label == "Profile" || label == "Settings") {
      ASSERT_EQ(script_text(view_,
                            "document.querySelector('[aria-haspopup=menu]').click();"
                            "await new Promise((ok) => requestAnimationFrame(ok));" +
                                click_script("[role=menuitem]", label)),
                "clicked");
    } else {
      ASSERT_EQ(script_text(view_, click_script("nav[aria-label=Main] button", label)), "clicked");
    }
    // Loading screens on a busy machine can take their full time limits.
    ASSERT_TRUE(pump_until(
        [&] {
          return shows(view_, page_id) && !shows(view_, "loading-dots") &&
                 !shows(view_, "profile-loading");
        },
        60s))
        << label << ": " << page_text(view_);
  }

  // On the cleaning results: "View Files" of the Downloads category, then the file view.
  void open_downloads_files() {
    ASSERT_EQ(script_text(view_,
                          "const c = document.querySelector('[data-testid=category-downloads]');"
                          "const b = [...c.querySelectorAll('button')]"
                          ".find((e) => e.textContent.trim() === 'View Files');"
                          "if (!b) return 'missing'; b.click(); return 'clicked';"),
              "clicked");
    ASSERT_TRUE(pump_until([&] { return shows(view_, "file-view"); })) << page_text(view_);
  }

  // Waits for a page's data to settle, then pictures the window as build/desktop-<name>.png.
  void picture(const std::string& name) {
    pump_for(1500ms);
    const std::string path = TOVRA_BINARY_DIR "/desktop-" + name + ".png";
    auto shot = snapshot(view_, path);
    ASSERT_TRUE(shot) << shot.error();
    cairo_surface_destroy(*shot);
  }

  // The text of the page's error box, empty when none shows.
  std::string error_box() {
    return script_text(view_,
                       "return [...document.querySelectorAll('[role=alert], "
                       "[data-testid=page-error]')].map((e) => e.textContent).join(' | ');");
  }

  std::string console_errors() {
    return script_text(view_,
                       "const seen = window.__tour_errors.join('\\n'); window.__tour_errors = [];"
                       "return seen;");
  }

  // The answer of a host command through the page bridge, as the page gets it.
  nlohmann::json host(const std::string& command) {
    const auto answer = nlohmann::json::parse(desktop_->call("main", command), nullptr, false);
    if (answer.is_discarded() || !answer.contains("ok")) {
      ADD_FAILURE() << command << " failed: " << answer.dump();
      return nullptr;
    }
    const auto& ok = answer["ok"];
    return ok.is_string() ? nlohmann::json::parse(ok.get<std::string>(), nullptr, false) : ok;
  }

  DesktopEnvironment environment_;
  std::unique_ptr<AccountService> service_;
  std::unique_ptr<PagesForService> pages_;
  std::unique_ptr<Desktop> desktop_;
  WebKitWebView* view_ = nullptr;
};

// A busy program that is not this one's: started through a shell that leaves it behind, so it is
// no process of ours. Ended when the test ends.
class BusyStranger {
 public:
  explicit BusyStranger(const std::filesystem::path& folder) {
    const auto pid_file = folder / "busy.pid";
    const std::string line =
        "python3 -c 'b = bytearray(160 << 20)\nwhile True: pass' >/dev/null 2>&1 & echo $! > '" +
        pid_file.string() + "'";
    if (std::system(line.c_str()) != 0) return;
    std::ifstream in(pid_file);
    in >> pid_;
  }
  ~BusyStranger() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

TEST_F(PageTour, ActivityListsThisMachinesProcessesButNotItsOwn) {
  BusyStranger stranger(environment_.root());
  ASSERT_GT(stranger.pid(), 0);
  ASSERT_NO_FATAL_FAILURE(start());
  // The host lists the machine's processes, never itself: this test program is the host.
  const auto live = host("get_live_processes");
  ASSERT_TRUE(live.is_array()) << live.dump();
  const auto pid_is = [&](int pid) {
    return std::any_of(live.begin(), live.end(),
                       [&](const nlohmann::json& p) { return p.value("pid", 0) == pid; });
  };
  EXPECT_FALSE(pid_is(getpid())) << live.dump();
  EXPECT_TRUE(pid_is(stranger.pid())) << "pid " << stranger.pid() << " not in " << live.dump();

  ASSERT_NO_FATAL_FAILURE(open_tab("Activity", "activity-page"));
  // Without the Windows process listing the full load fails and says so; the quick load's lists
  // stay.
  std::fprintf(stderr, "activity page error box: %s\n", error_box().c_str());
  ASSERT_NO_FATAL_FAILURE(picture("activity-top"));
  // The background table opens on a click and lists the busy program there, not this one.
  ASSERT_EQ(script_text(view_,
                        "const header = [...document.querySelectorAll('button[aria-expanded]')]"
                        ".find((b) => b.textContent.includes('Background Processes ('));"
                        "if (!header) return 'missing';"
                        "if (header.getAttribute('aria-expanded') !== 'true') header.click();"
                        "return 'open';"),
            "open");
  const auto find_row = [](const std::string& name) {
    return "const row = [...document.querySelectorAll('[data-testid=bg-row]')]"
           ".find((r) => r.cells[0].textContent.toLowerCase() === '" +
           name +
           "');if (!row) return 'missing'; row.scrollIntoView({block: 'center'});"
           "return row.innerText;";
  };
  ASSERT_TRUE(pump_until([&] { return script_text(view_, find_row("python3")) != "missing"; }, 30s))
      << page_text(view_);
  // Other test programs of this name may run beside this one (ctest -j); their row may stand,
  // but never with this program's id among the ones its end dialog would end.
  const std::string own_row_pids = script_text(
      view_,
      "const row = [...document.querySelectorAll('[data-testid=bg-row]')]"
      ".find((r) => r.cells[0].textContent.toLowerCase() === 'tovra_desktop_tests');"
      "if (!row) return 'missing';"
      "const end = row.cells[row.cells.length - 1].querySelector('button');"
      "if (!end) return 'no end button';"
      "end.click();"
      "await new Promise((ok) => requestAnimationFrame(ok));"
      "await new Promise((ok) => requestAnimationFrame(ok));"
      "const line = [...document.querySelectorAll('p')]"
      ".find((p) => p.textContent.startsWith('PID: '));"
      "const text = line ? line.textContent : 'no dialog';"
      "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Cancel')?.click();"
      "return text;");
  if (own_row_pids != "missing") {
    ASSERT_TRUE(own_row_pids.starts_with("PID: ")) << own_row_pids;
    // "PID: 12, 34 (2 instances)"
    std::string ids = own_row_pids.substr(5);
    if (const auto paren = ids.find(" ("); paren != std::string::npos) ids.resize(paren);
    EXPECT_EQ((", " + ids + ",").find(", " + std::to_string(getpid()) + ","), std::string::npos)
        << own_row_pids;
  }
  // Once the host's processor sampler has a figure, a busy program's share of it shows in
  // milliwatts (the "Energy (mW)" column).
  const std::string busy_energy =
      "const row = [...document.querySelectorAll('[data-testid=bg-row]')]"
      ".find((r) => r.cells[0].textContent.toLowerCase() === 'python3');"
      "return row ? row.cells[4].textContent : 'missing';";
  EXPECT_TRUE(pump_until(
      [&] {
        const std::string mw = script_text(view_, busy_energy);
        return mw != "0" && mw != "missing";
      },
      40s))
      << script_text(view_, busy_energy);
  ASSERT_NO_FATAL_FAILURE(picture("activity"));
}

TEST_F(PageTour, SystemShowsThisMachinesProcessorMemoryAndHealth) {
  ASSERT_NO_FATAL_FAILURE(start());
  const ProcFacts proc = read_proc();
  ASSERT_FALSE(proc.cpu_name.empty());
  // The host reads the same machine as /proc does.
  const auto metrics = host("get_live_system_metrics");
  ASSERT_TRUE(metrics.is_object()) << metrics.dump();
  const std::string cpu_name = metrics["cpu"].value("name", "");
  EXPECT_EQ(cpu_name, proc.cpu_name);
  EXPECT_EQ(metrics["cpu"].value("cores", 0), proc.logical_cpus);
  const double total_gb = metrics["memory"].value("total_gb", 0.0);
  EXPECT_NEAR(total_gb, static_cast<double>(proc.mem_total_kb) / (1024.0 * 1024.0), 0.05);

  ASSERT_NO_FATAL_FAILURE(open_tab("System", "system-page"));
  ASSERT_TRUE(pump_until([&] { return shows(view_, "health-score"); }, 30s)) << page_text(view_);
  const std::string subtitle = script_text(
      view_,
      "return document.querySelector('[data-testid=card-cpu] [data-testid=card-subtitle]')"
      ".textContent;");
  EXPECT_EQ(subtitle, cpu_name + " · " + std::to_string(metrics["cpu"].value("physical_cores", 0)) +
                          "c/" + std::to_string(proc.logical_cpus) + "t");
  std::ostringstream total;
  total << total_gb;
  EXPECT_THAT(script_text(view_,
                          "return document.querySelector('[data-testid=card-memory] "
                          "[data-testid=card-value]').textContent;"),
              HasSubstr(" / " + total.str() + " GB"));
  // The score has run up to the host's figure.
  const auto score = host("get_system_health_score");
  ASSERT_TRUE(score.is_object()) << score.dump();
  ASSERT_TRUE(pump_until([&] {
    const std::string shown = testid_text(view_, "score-value");
    return shown != "0" && shown != "(none)";
  }));
  const int shown_score = std::stoi(testid_text(view_, "score-value"));
  EXPECT_GE(shown_score, 0);
  EXPECT_LE(shown_score, 100);
  // The processor card's watts come from the host's sampler, which has a figure after its first
  // passes.
  const std::string cpu_watts =
      "return document.querySelector('[data-testid=card-cpu] [data-testid=card-value]')"
      ".textContent;";
  EXPECT_TRUE(pump_until([&] { return script_text(view_, cpu_watts) != "0.0 W"; }, 40s))
      << script_text(view_, cpu_watts);
  EXPECT_EQ(error_box(), "");
  ASSERT_NO_FATAL_FAILURE(picture("system"));
}

TEST_F(PageTour, CleaningFindsTheHomesFilesAndMovesOneToTheTrash) {
  // The trash lies where a freedesktop session keeps it by default: under the home.
  environment_.env().unset("XDG_DATA_HOME");
  const auto home = environment_.root() / "home";
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::days(800);
  struct Planted {
    std::filesystem::path path;
    std::size_t size;
    bool old;
  };
  const Planted planted[] = {
      {home / "Downloads" / "setup-2019.msi", 48 * 1024, true},
      {home / "Downloads" / "report-draft.pdf", 3000, false},
      {home / "Desktop" / "old-notes.txt", 700, true},
      {environment_.root() / "tmp" / "build-cache.tmp", 9000, true},
  };
  for (const auto& file : planted) {
    testing::write_file(file.path, std::string(file.size, 'x'));
    if (file.old) std::filesystem::last_write_time(file.path, old);
  }
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_tab("Cleaning", "cleaning-page"));
  ASSERT_EQ(script_text(view_, click_script("button", "Run quick scan")), "clicked");
  ASSERT_TRUE(pump_until(
      [&] { return shows(view_, "category-downloads") && !shows(view_, "scan-progress"); }, 60s))
      << page_text(view_);
  for (const char* category : {"category-downloads", "category-desktop", "category-temp-files"})
    EXPECT_TRUE(shows(view_, category)) << category << ": " << page_text(view_);
  EXPECT_THAT(testid_text(view_, "category-downloads"),
              HasSubstr("Files in your Downloads folder"));
  EXPECT_EQ(error_box(), "");
  ASSERT_NO_FATAL_FAILURE(picture("cleaning"));

  ASSERT_NO_FATAL_FAILURE(open_downloads_files());
  const std::string rows =
      script_text(view_,
                  "return [...document.querySelectorAll('[data-testid=file-row]')]"
                  ".map((r) => r.innerText.replace(/\\s+/g, ' ')).join('\\n');");
  EXPECT_THAT(rows, HasSubstr("setup-2019.msi"));
  EXPECT_THAT(rows, HasSubstr("report-draft.pdf"));

  ASSERT_EQ(script_text(view_, click_script("button", "Select setup-2019.msi")), "clicked");
  ASSERT_EQ(script_text(view_, click_script("button", "Clean Selected Files")), "clicked");
  ASSERT_TRUE(pump_until([&] {
    return script_text(view_,
                       "return String(document.querySelector("
                       "'[role=dialog][aria-label=\"Move to Recycle Bin?\"]') !== null);") ==
           "true";
  })) << page_text(view_);
  ASSERT_EQ(script_text(view_, click_script("[role=dialog] button", "Move to Bin")), "clicked");
  ASSERT_TRUE(pump_until([&] { return shows(view_, "clean-notice"); }, 30s)) << page_text(view_);

  const auto trash = home / ".local" / "share" / "Trash";
  EXPECT_FALSE(std::filesystem::exists(planted[0].path));
  EXPECT_EQ(std::filesystem::file_size(trash / "files" / "setup-2019.msi"), planted[0].size);
  EXPECT_THAT(testing::read_file(trash / "info" / "setup-2019.msi.trashinfo"),
              HasSubstr("Path=" + planted[0].path.string()));
  // Only the chosen file went.
  for (const auto& file : std::span(planted).subspan(1))
    EXPECT_TRUE(std::filesystem::exists(file.path)) << file.path;
  ASSERT_TRUE(pump_until([&] {
    return script_text(view_,
                       "return [...document.querySelectorAll('[data-testid=file-row]')]"
                       ".map((r) => r.innerText).join(' ');")
               .find("setup-2019.msi") == std::string::npos;
  }));
  EXPECT_EQ(error_box(), "");
  ASSERT_NO_FATAL_FAILURE(picture("cleaning-files"));
}

// Script answering the first element's box of `selector` as "top bottom", or "missing".
std::string box_script(const std::string& selector) {
  return "const e = document.querySelector(" + js(selector) +
         "); if (!e) return 'missing'; const r = e.getBoundingClientRect();"
         "return r.top + ' ' + r.bottom;";
}

std::pair<double, double> box(WebKitWebView* view, const std::string& selector) {
  std::istringstream in(script_text(view, box_script(selector)));
  double top = -1, bottom = -1;
  in >> top >> bottom;
  return {top, bottom};
}

TEST_F(PageTour, TheFileViewOpenedFromAScrolledListStartsAtItsTop) {
  const auto home = environment_.root() / "home";
  // Files of 694.67 KB and more in Downloads, and enough other categories to scroll the list.
  for (int i = 0; i < 40; ++i)
    testing::write_file(home / "Downloads" / ("report-" + std::to_string(i) + ".pdf"),
                        std::string(711342 + 997 * i, 'x'));
  for (const char* folder : {"Desktop", "Documents", "Music", "Videos"})
    testing::write_file(home / folder / "notes.txt", std::string(4096, 'x'));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_tab("Cleaning", "cleaning-page"));
  ASSERT_EQ(script_text(view_, click_script("button", "Run full scan")), "clicked");
  ASSERT_TRUE(pump_until(
      [&] { return shows(view_, "category-videos") && !shows(view_, "scan-progress"); }, 120s))
      << page_text(view_);
  const std::string scroll_to_end =
      "const a = document.querySelector('[data-testid=page-area]');"
      "a.scrollTop = a.scrollHeight; return String(a.scrollTop);";
  ASSERT_GT(std::stoi(script_text(view_, scroll_to_end)), 0) << page_text(view_);
  pump_for(300ms);
  ASSERT_NO_FATAL_FAILURE(open_downloads_files());
  ASSERT_NO_FATAL_FAILURE(picture("file-view-from-scrolled-list"));

  EXPECT_EQ(
      script_text(view_,
                  "return String(document.querySelector('[data-testid=page-area]').scrollTop);"),
      "0");
  // Top to bottom without overlap: the header, the search bar, "40 files · Last month".
  const auto header = box(view_, "[data-testid=file-view-header]");
  const auto search = box(view_, "[data-testid=file-view] input");
  const auto ages = box(view_, "[data-testid=age-summary]");
  EXPECT_LE(header.second, search.first);
  EXPECT_LE(search.second, ages.first);
  EXPECT_THAT(testid_text(view_, "age-summary"), HasSubstr("40 files · Last month"));
  // Every size on one line.
  EXPECT_EQ(
      script_text(view_,
                  "return [...document.querySelectorAll('[data-testid=file-size]')]"
                  ".filter((e) => { const r = document.createRange(); r.selectNodeContents(e);"
                  "  return r.getClientRects().length !== 1 || e.scrollWidth > e.clientWidth; })"
                  ".map((e) => e.textContent).join(', ');"),
      "");
  EXPECT_EQ(testid_text(view_, "file-size"), "694.67 KB");
  EXPECT_EQ(error_box(), "");
}

// Selecting a category keeps every card where it was, so a click aimed at "View Files" lands on
// it; at the smallest window the file table keeps its Size, Last modified and Open columns.
TEST_F(PageTour, SelectingACategoryMovesNothingAndTheFileTableFitsTheSmallestWindow) {
  const auto home = environment_.root() / "home";
  for (const char* folder : {"Downloads", "Desktop", "Documents"})
    testing::write_file(home / folder / "old-report.pdf", std::string(40 * 1024, 'x'));
  ASSERT_NO_FATAL_FAILURE(start());
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view_)));
  gtk_window_resize(window, 800, 550);
  ASSERT_TRUE(pump_until([&] {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    return width == 800 && height == 550;
  }));
  ASSERT_NO_FATAL_FAILURE(open_tab("Cleaning", "cleaning-page"));
  ASSERT_EQ(script_text(view_, click_script("button", "Run quick scan")), "clicked");
  ASSERT_TRUE(pump_until(
      [&] { return shows(view_, "category-downloads") && !shows(view_, "scan-progress"); }, 60s))
      << page_text(view_);
  pump_for(500ms);
  const std::string view_files = "[data-testid=category-downloads] button:last-child";
  const auto before = box(view_, view_files);
  ASSERT_NO_FATAL_FAILURE(picture("cleaning-800-unselected"));
  ASSERT_EQ(script_text(view_, click_script("button", "Select Desktop")), "clicked");
  ASSERT_TRUE(pump_until([&] {
    return script_text(view_,
                       "return document.querySelector('[aria-label=\"Select Desktop\"]')"
                       ".getAttribute('aria-checked');") == "true";
  })) << page_text(view_);
  pump_for(300ms);
  ASSERT_NO_FATAL_FAILURE(picture("cleaning-800-selected"));
  EXPECT_EQ(box(view_, view_files), before);

  ASSERT_NO_FATAL_FAILURE(open_downloads_files());
  ASSERT_NO_FATAL_FAILURE(picture("file-view-800"));
  // The Open button of the first row lies inside the table's box, nothing to scroll sideways.
  EXPECT_EQ(script_text(view_,
                        "const row = document.querySelector('[data-testid=file-row]');"
                        "const table = row.closest('table').parentElement;"
                        "const open = row.querySelector('button[title=\"Open file location\"]');"
                        "const right = table.getBoundingClientRect().left + table.clientWidth;"
                        "return String(open.getBoundingClientRect().right <= right && "
                        "table.scrollWidth <= table.clientWidth);"),
            "true");
}

TEST_F(PageTour, TheActivitySummaryCardsShowTheirLinesWhole) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_tab("Activity", "activity-page"));
  ASSERT_TRUE(pump_until([&] {
    return script_text(view_,
                       "return [...document.querySelectorAll('[data-testid=summary-line]')]"
                       ".map((e) => e.textContent).join('|');")
               .find("GB background") != std::string::npos;
  })) << page_text(view_);
  ASSERT_NO_FATAL_FAILURE(picture("activity-summary-cards"));
  EXPECT_EQ(script_text(view_,
                        "return [...document.querySelectorAll('[data-testid=summary-line]')]"
                        ".filter((e) => e.scrollWidth > e.clientWidth)"
                        ".map((e) => e.textContent).join(' | ');"),
            "");
}

TEST_F(PageTour, TheAgentPageAfterARestartCountsTheLastRunsFindings) {
  // One large old file the agent's default filter finds.
  const auto big = environment_.root() / "home" / "Downloads" / "old-backup.zip";
  testing::write_file(big, "x");
  std::filesystem::resize_file(big, 12 * 1024 * 1024);
  std::filesystem::last_write_time(
      big, std::filesystem::file_time_type::clock::now() - std::chrono::days(200));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_tab("Agent", "agent-page"));
  ASSERT_EQ(script_text(view_, click_script("button", "Run Agent")), "clicked");
  ASSERT_TRUE(pump_until([&] { return shows(view_, "latest-findings"); }, 120s))
      << page_text(view_);
  ASSERT_TRUE(pump_until([&] { return !shows(view_, "scan-progress"); }, 10s));

  // The page forgets its findings with the document, as at a restart; the host keeps the run.
  ASSERT_EQ(script_text(view_, "setTimeout(() => location.reload(), 0); return 'reloading';"),
            "reloading");
  ASSERT_TRUE(
      pump_until([&] { return shows(view_, "title-bar") && shows(view_, "dashboard"); }, 60s))
      << page_text(view_);
  ASSERT_NO_FATAL_FAILURE(open_tab("Agent", "agent-page"));
  ASSERT_TRUE(pump_until([&] {
    return testid_text(view_, "preview-line-1").find("items ready to clean") != std::string::npos &&
           shows(view_, "run-row");
  })) << page_text(view_);
  ASSERT_NO_FATAL_FAILURE(picture("agent-after-restart"));
  const std::string tile = testid_text(view_, "preview-line-1");
  const std::string count = tile.substr(0, tile.find(' '));
  const std::string pending = testid_text(view_, "findings-pending");
  EXPECT_THAT(pending, HasSubstr(count + (count == "1" ? " item" : " items")));
  EXPECT_THAT(pending, ::testing::Not(HasSubstr("All clear")));
  EXPECT_EQ(error_box(), "");
}

// The tabs not pictured above, each drawn against this machine without its error box.
TEST_F(PageTour, EveryOtherTabDrawsWithoutItsErrorBox) {
  ASSERT_NO_FATAL_FAILURE(start());
  struct Tab {
    const char* label;
    const char* page_id;
    const char* picture;
  };
  const Tab tabs[] = {
      {"Dashboard", "dashboard", "dashboard"},   {"Agent", "agent-page", "agent"},
      {"Battery", "battery-page", "battery"},    {"Apps", "apps-page", "apps"},
      {"Insights", "insights", "insights"},      {"Profile", "profile", "profile"},
      {"Settings", "settings-page", "settings"},
  };
  for (const Tab& tab : tabs) {
    SCOPED_TRACE(tab.label);
    ASSERT_NO_FATAL_FAILURE(open_tab(tab.label, tab.page_id));
    // The dashboard's live figures come with its first polls.
    EXPECT_TRUE(pump_until([&] { return !shows(view_, "live-spinner"); }, 30s));
    ASSERT_NO_FATAL_FAILURE(picture(tab.picture));
    EXPECT_EQ(error_box(), "");
    EXPECT_EQ(console_errors(), "");
  }
}

// A signed-in account on a machine that has not been through the wizard gets the wizard.
TEST_F(PageTour, TheWizardDrawsOnAMachineNotOnboardedYet) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(script_text(view_,
                        "localStorage.removeItem('tovra:onboarding_completed');"
                        "setTimeout(() => location.reload(), 0); return 'cleared';"),
            "cleared");
  ASSERT_TRUE(pump_until([&] { return shows(view_, "onboarding"); }, 60s)) << page_text(view_);
  EXPECT_THAT(page_text(view_), HasSubstr("Step 1 of 5"));
  ASSERT_NO_FATAL_FAILURE(picture("onboarding"));
}

// A long signed-in stay in the real window: every tab in turn, each left open a while so its own
// polls run, with the host's background loops going. Run by hand with TOVRA_TOUR_MINUTES set.
TEST_F(PageTour, ALongTourOfEveryTabLeavesTheHostAnswering) {
  const char* minutes = std::getenv("TOVRA_TOUR_MINUTES");
  if (minutes == nullptr || std::atoi(minutes) <= 0) GTEST_SKIP() << "TOVRA_TOUR_MINUTES not set";
  ASSERT_NO_FATAL_FAILURE(start());
  const std::pair<const char*, const char*> tabs[] = {
      {"Dashboard", "dashboard"},    {"Activity", "activity-page"}, {"System", "system-page"},
      {"Cleaning", "cleaning-page"}, {"Agent", "agent-page"},       {"Battery", "battery-page"},
      {"Apps", "apps-page"},         {"Insights", "insights"},      {"Profile", "profile"},
      {"Settings", "settings-page"},
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(std::atoi(minutes));
  int visits = 0;
  while (std::chrono::steady_clock::now() < end) {
    for (const auto& [label, page_id] : tabs) {
      SCOPED_TRACE(label);
      ASSERT_NO_FATAL_FAILURE(open_tab(label, page_id));
      pump_for(12s);
      ASSERT_EQ(desktop_->call("main", "is_autostart"), R"({"ok":false})");
      ++visits;
    }
  }
  std::fprintf(stderr, "tour: %d tab visits\n", visits);
}

// The window's first script is the shell: a tab's code is fetched from the embedded pages when
// the tab is first opened, and not again when it is opened anew.
TEST_F(PageTour, EachTabsScriptLoadsWhenTheTabIsFirstOpened) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The document's scripts and the modules fetched for it since (each dynamic import adds its
  // files as preloads).
  const auto scripts = [&] {
    return script_text(view_,
                       "return [...document.querySelectorAll('script[src], "
                       "link[rel=modulepreload]')].map((e) => (e.src || e.href).split('/').pop())"
                       ".join(' ');");
  };
  EXPECT_THAT(scripts(), HasSubstr("DashboardPage"));
  EXPECT_THAT(scripts(), Not(HasSubstr("SystemPage")));
  EXPECT_THAT(scripts(), Not(HasSubstr("BatteryPage")));
  ASSERT_NO_FATAL_FAILURE(open_tab("System", "system-page"));
  EXPECT_THAT(scripts(), HasSubstr("SystemPage"));
  EXPECT_THAT(scripts(), Not(HasSubstr("BatteryPage")));
  ASSERT_NO_FATAL_FAILURE(open_tab("Battery", "battery-page"));
  ASSERT_NO_FATAL_FAILURE(open_tab("System", "system-page"));
  const std::string seen = scripts();
  EXPECT_THAT(seen, HasSubstr("BatteryPage"));
  EXPECT_EQ(seen.find("SystemPage"), seen.rfind("SystemPage")) << seen;
}

// Each tab left at rest in the real window, its CPU (this program with its WebKit processes, not
// the account service) beside a peer process's over the same windows. Run by hand through
// bench/pages_at_rest.sh, which starts the peer and sets TOVRA_REST_PEER_PID.
TEST_F(PageTour, EachTabAtRestBesideAPeer) {
  const char* peer_text = std::getenv("TOVRA_REST_PEER_PID");
  if (peer_text == nullptr || std::atoi(peer_text) <= 0) GTEST_SKIP() << "no peer process given";
  const int peer = std::atoi(peer_text);
  const char* rounds_text = std::getenv("TOVRA_REST_ROUNDS");
  const char* seconds_text = std::getenv("TOVRA_REST_SECONDS");
  const int rounds = std::max(1, rounds_text ? std::atoi(rounds_text) : 3);
  const auto window =
      std::chrono::seconds(std::max(1, seconds_text ? std::atoi(seconds_text) : 10));
  ASSERT_NO_FATAL_FAILURE(start());
  const std::pair<const char*, const char*> tabs[] = {
      {"Dashboard", "dashboard"},    {"Agent", "agent-page"},   {"Cleaning", "cleaning-page"},
      {"Activity", "activity-page"}, {"System", "system-page"}, {"Battery", "battery-page"},
      {"Apps", "apps-page"},         {"Insights", "insights"},  {"Profile", "profile"},
      {"Settings", "settings-page"},
  };
  // TOVRA_REST_TABS ("System,Apps") limits the tour to those tabs.
  const char* only = std::getenv("TOVRA_REST_TABS");
  const std::string chosen = only && *only ? "," + std::string(only) + "," : "";
  // The frames the window draws: each is a new picture of the page from the web process.
  static long frames = 0;
  g_signal_connect_after(GTK_WIDGET(view_), "draw",
                         G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) -> gboolean {
                           ++frames;
                           return FALSE;
                         }),
                         nullptr);
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double seconds = static_cast<double>(window.count());
  for (const auto& [label, page_id] : tabs) {
    if (!chosen.empty() && chosen.find("," + std::string(label) + ",") == std::string::npos)
      continue;
    SCOPED_TRACE(label);
    ASSERT_NO_FATAL_FAILURE(open_tab(label, page_id));
    // Loading screens, first polls and their animations are over before the page is at rest.
    rest_for(10s);
    std::vector<double> ours, host, theirs, ratios, drawn;
    for (int round = 0; round < rounds; ++round) {
      const long long ours_before = tree_ticks(getpid(), "node");
      const long long host_before = own_ticks(getpid());
      const long frames_before = frames;
      const long long peer_before = tree_ticks(peer);
      rest_for(window);
      const long long ours_used = tree_ticks(getpid(), "node") - ours_before;
      const long long host_used = own_ticks(getpid()) - host_before;
      const long long peer_used = tree_ticks(peer) - peer_before;
      ours.push_back(100.0 * static_cast<double>(ours_used) / hz / seconds);
      theirs.push_back(100.0 * static_cast<double>(peer_used) / hz / seconds);
      host.push_back(100.0 * static_cast<double>(host_used) / hz / seconds);
      drawn.push_back(static_cast<double>(frames - frames_before) / seconds);
      ratios.push_back(
          peer_used > 0 ? static_cast<double>(ours_used) / static_cast<double>(peer_used) : 0.0);
    }
    const auto median = [](std::vector<double> values) {
      std::sort(values.begin(), values.end());
      return values[values.size() / 2];
    };
    std::fprintf(stderr,
                 "at rest: %-10s ours %6.2f %% (host %5.2f %%, %5.1f frames/s)  peer %6.2f %%  "
                 "ours/peer %5.2f\n",
                 label, median(ours), median(host), median(drawn), median(theirs), median(ratios));
  }
}

}  // namespace
}  // namespace tovra::desktop_test
