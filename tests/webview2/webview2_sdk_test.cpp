// Our WebView2 declarations against the SDK's own WebView2.h (the Microsoft.Web.WebView2 package
// the build restores): every member at the SDK's vtable slot with parameters the SDK's call takes,
// the interface identifiers, the constants, the records and the loader's entry point. The types
// are checked as the build compiles this file; the slots when it runs.
#include <WebView2.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "framework/win32/webview2_interfaces.hpp"

namespace tovra::framework::win32 {
namespace {

namespace ours = webview2;

// Every interface we declare, with the list of its own members.
#define TOVRA_WV2_EVERY_INTERFACE(X)                                                             \
  X(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, TOVRA_WV2_ENVIRONMENT_COMPLETED) \
  X(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, TOVRA_WV2_CONTROLLER_COMPLETED)   \
  X(ICoreWebView2WebMessageReceivedEventHandler, TOVRA_WV2_WEB_MESSAGE_HANDLER)                  \
  X(ICoreWebView2WebResourceRequestedEventHandler, TOVRA_WV2_WEB_RESOURCE_HANDLER)               \
  X(ICoreWebView2NavigationStartingEventHandler, TOVRA_WV2_NAVIGATION_STARTING_HANDLER)          \
  X(ICoreWebView2NewWindowRequestedEventHandler, TOVRA_WV2_NEW_WINDOW_HANDLER)                   \
  X(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, TOVRA_WV2_SCRIPT_ADDED)    \
  X(ICoreWebView2Environment, TOVRA_WV2_ENVIRONMENT)                                             \
  X(ICoreWebView2Controller, TOVRA_WV2_CONTROLLER)                                               \
  X(ICoreWebView2Controller2, TOVRA_WV2_CONTROLLER2)                                             \
  X(ICoreWebView2Controller3, TOVRA_WV2_CONTROLLER3)                                             \
  X(ICoreWebView2Controller4, TOVRA_WV2_CONTROLLER4)                                             \
  X(ICoreWebView2Settings, TOVRA_WV2_SETTINGS)                                                   \
  X(ICoreWebView2, TOVRA_WV2_WEBVIEW)                                                            \
  X(ICoreWebView2WebMessageReceivedEventArgs, TOVRA_WV2_WEB_MESSAGE_ARGS)                        \
  X(ICoreWebView2WebResourceRequestedEventArgs, TOVRA_WV2_WEB_RESOURCE_ARGS)                     \
  X(ICoreWebView2WebResourceRequest, TOVRA_WV2_WEB_RESOURCE_REQUEST)                             \
  X(ICoreWebView2WebResourceResponse, TOVRA_WV2_WEB_RESOURCE_RESPONSE)                           \
  X(ICoreWebView2NavigationStartingEventArgs, TOVRA_WV2_NAVIGATION_STARTING_ARGS)                \
  X(ICoreWebView2NewWindowRequestedEventArgs, TOVRA_WV2_NEW_WINDOW_ARGS)

// ---- Types: ours named as the SDK names them ----

template <typename T>
struct Sdk {
  using type = T;
};
// Takes off one pointer, names what is left and puts the pointer back. It repeats for deeper
// pointers, so ours::ICoreWebView2Settings** becomes ::ICoreWebView2Settings**.
template <typename T>
struct Sdk<T*> {
  using type = typename Sdk<T>::type*;
};
// Lets a whole function pointer type be renamed at once, its result and each parameter separately.
// The check of the loader's entry point further down depends on it.
template <typename R, typename... A>
struct Sdk<R (*)(A...)> {
  using type = typename Sdk<R>::type (*)(typename Sdk<A>::type...);
};
// The member list is not used, but the parameter must be there because the interface list passes
// two arguments to whatever macro it is given. That is also why the two types added by hand below
// end in an empty argument.
#define TOVRA_SDK_NAME(Name, MEMBERS) \
  template <>                         \
  struct Sdk<ours::Name> {            \
    using type = ::Name;              \
  };
// These specialisations have to come before Sdk is first used with one of the types; a
// specialisation declared after such a use is an error.
TOVRA_WV2_EVERY_INTERFACE(TOVRA_SDK_NAME)
TOVRA_SDK_NAME(ICoreWebView2EnvironmentOptions, )
TOVRA_SDK_NAME(EventRegistrationToken, )
#undef TOVRA_SDK_NAME
template <>
struct Sdk<ours::Color> {
  using type = COREWEBVIEW2_COLOR;
};

// The interface type must be complete here, not just forward declared, for its base to be known.
template <typename T>
constexpr bool kIsInterface = std::is_base_of_v<IUnknown, T>;

// One of our parameters stands for the SDK's when it is the same type once named as the SDK
// names it, or where we write less: an enumeration as int, an interface we never call as IUnknown.
template <typename Ours, typename Theirs>
constexpr bool compatible() {
  // The exact match is tried first, then the two looser rules, and pointers are followed one level
  // at a time. An enumeration passes as int only when it has the size of an int, so the argument
  // keeps its width in the call.
  if constexpr (std::is_same_v<typename Sdk<Ours>::type, Theirs>)
    return true;
  else if constexpr (std::is_enum_v<Theirs>)
    return std::is_same_v<Ours, int> && sizeof(Theirs) == sizeof(int);
  else if constexpr (std::is_pointer_v<Ours> && std::is_pointer_v<Theirs>) {
    using O = std::remove_pointer_t<Ours>;
    using T = std::remove_pointer_t<Theirs>;
    // IUnknown** against a pointer to a pointer to some SDK interface first loses one level by the
    // recursion below, then arrives here as IUnknown* and is accepted. An int* against an
    // enumeration's pointer reaches the enumeration rule the same way.
    if constexpr (std::is_same_v<O, IUnknown> && kIsInterface<T>)
      return true;
    else
      return compatible<O, T>();
  } else
    return false;
}

// The answer when the two calls take different numbers of parameters: a plain false that the
// static_assert can report, rather than an error from expanding two lists of unequal length.
template <typename Ours, typename Theirs>
struct SameParameters : std::false_type {};
// Compares the parameters pair by pair, in order. For two calls without parameters the fold is
// empty and gives true.
template <typename... O, typename... T>
requires(sizeof...(O) == sizeof...(T)) struct SameParameters<std::tuple<O...>, std::tuple<T...>>
    : std::bool_constant<(compatible<O, T>() && ...)> {
};

// Has no body on purpose of the specialisation below: a member of another shape, such as one that
// does not return HRESULT, does not compile instead of passing unnoticed.
template <typename Member>
struct Call;
// The class C is dropped from the result, because our class and the SDK's are different types even
// when their calls agree.
template <typename C, typename... A>
struct Call<HRESULT (C::*)(A...)> {
  using parameters = std::tuple<A...>;
};

template <typename OursMember, typename TheirsMember>
constexpr bool kSameCall = SameParameters<typename Call<OursMember>::parameters,
                                          typename Call<TheirsMember>::parameters>::value;

// Ours and Theirs are not parameters but the aliases of the namespace the check is expanded in.
// The parameter list of the member is ignored, as the types are read from the declarations
// themselves.
#define TOVRA_SDK_CALL(name, params)                                       \
  static_assert(kSameCall<decltype(&Ours::name), decltype(&Theirs::name)>, \
                "our " #name " takes other parameters than the SDK's");
// Each interface gets a namespace named after it, so the aliases Ours and Theirs can be declared
// again for the next one without a clash.
#define TOVRA_SDK_CALLS(Name, MEMBERS) \
  namespace calls_of_##Name {          \
    using Ours = ours::Name;           \
    using Theirs = ::Name;             \
    MEMBERS(TOVRA_SDK_CALL)            \
  }
TOVRA_WV2_EVERY_INTERFACE(TOVRA_SDK_CALLS)
#undef TOVRA_SDK_CALLS
#undef TOVRA_SDK_CALL

static_assert(std::is_same_v<Sdk<ours::CreateEnvironment>::type,
                             decltype(&::CreateCoreWebView2EnvironmentWithOptions)>,
              "the loader's entry point is not declared as the SDK declares it");

// Our declarations may take an SDK enumeration as a plain int, where the compiler would accept any
// number, so the values are compared here.
static_assert(ours::kWebResourceContextAll == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
static_assert(ours::kMoveFocusProgrammatic == COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);

// Sdk<ours::Color> merely states that the two records are the same; the size and offsets prove it.
// The size alone would not do, since swapping red and blue would leave it unchanged.
static_assert(sizeof(ours::Color) == sizeof(COREWEBVIEW2_COLOR));
static_assert(offsetof(ours::Color, A) == offsetof(COREWEBVIEW2_COLOR, A));
static_assert(offsetof(ours::Color, R) == offsetof(COREWEBVIEW2_COLOR, R));
static_assert(offsetof(ours::Color, G) == offsetof(COREWEBVIEW2_COLOR, G));
static_assert(offsetof(ours::Color, B) == offsetof(COREWEBVIEW2_COLOR, B));
static_assert(sizeof(ours::EventRegistrationToken) == sizeof(::EventRegistrationToken));
static_assert(offsetof(ours::EventRegistrationToken, value) ==
              offsetof(::EventRegistrationToken, value));

// ---- Slots: where each of our members sits, and where the SDK's of the same name sits ----

struct Slot {
  // One row of the comparison: the member's name for the failure text, then its slot in our
  // interface and in the SDK's.
  std::string_view member;
  std::size_t ours;
  std::size_t theirs;
};

// The SDK's member is looked up by our name for it, so a misspelt or invented member already fails
// to compile. The trailing comma makes each row an element of the vector below.
#define TOVRA_SDK_SLOT(name, params) \
  Slot{#name, ours::vtable_slot(&Ours::name), ours::vtable_slot(&Theirs::name)},
// A lambda called on the spot, which gives each interface a scope for its aliases and yields its
// name with its rows as one element of the list in the test.
#define TOVRA_SDK_SLOTS(Name, MEMBERS)                                                     \
  [] {                                                                                     \
    using Ours = ours::Name;                                                               \
    using Theirs = ::Name;                                                                 \
    return std::pair{std::string_view(#Name), std::vector<Slot>{MEMBERS(TOVRA_SDK_SLOT)}}; \
  }(),

// The parameter checks above cannot see order: two neighbours that take the same parameters, such
// as GoBack and GoForward, could be swapped and still pass them. Their slots would differ here.
TEST(WebView2Sdk, EveryMemberSitsAtTheSdksSlot) {
  const std::vector<std::pair<std::string_view, std::vector<Slot>>> interfaces = {
      TOVRA_WV2_EVERY_INTERFACE(TOVRA_SDK_SLOTS)};
  // A mismatch does not stop the loops. One member missing from the middle of an interface shifts
  // those after it, so the first failure reported for an interface is the place to look.
  for (const auto& [name, slots] : interfaces)
    for (const Slot& slot : slots) EXPECT_EQ(slot.ours, slot.theirs) << name << "::" << slot.member;
}
#undef TOVRA_SDK_SLOTS
#undef TOVRA_SDK_SLOT

// Both sides are addresses of identifiers, so the values behind them are compared with
// IsEqualGUID; comparing the pointers would fail for equal identifiers.
TEST(WebView2Sdk, InterfaceIdentifiersAreTheSdks) {
  const std::pair<const GUID*, const GUID*> cases[] = {
      {&ours::kIidController2, &IID_ICoreWebView2Controller2},
      {&ours::kIidController4, &IID_ICoreWebView2Controller4},
      {&ours::kIidEnvironmentCompletedHandler,
       &IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler},
      {&ours::kIidControllerCompletedHandler,
       &IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler},
      {&ours::kIidWebMessageReceivedHandler, &IID_ICoreWebView2WebMessageReceivedEventHandler},
      {&ours::kIidWebResourceRequestedHandler, &IID_ICoreWebView2WebResourceRequestedEventHandler},
      {&ours::kIidNavigationStartingHandler, &IID_ICoreWebView2NavigationStartingEventHandler},
      {&ours::kIidNewWindowRequestedHandler, &IID_ICoreWebView2NewWindowRequestedEventHandler},
      {&ours::kIidScriptAddedHandler,
       &IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler},
  };
  int i = 0;
  for (const auto& [mine, theirs] : cases)
    EXPECT_TRUE(IsEqualGUID(*mine, *theirs)) << "case " << i++;
}

}  // namespace
}  // namespace tovra::framework::win32
