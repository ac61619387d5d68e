/*
 * Describes to the compiler the binary shape of the WebView2 COM objects, so that plain C++ calls
 * land in the right vtable entry. Control runs from CreateEnvironment to an
 * ICoreWebView2Environment and on to an ICoreWebView2Controller, whose get_CoreWebView2 gives the
 * ICoreWebView2 that loads pages and raises events. The environment and the controller arrive
 * through the Invoke of a completed handler, so the next step has to start inside that call or
 * after it. Event handlers are registered with an add_ member and later receive an argument object
 * to read or answer. Layout adds up member counts along the chain of bases.
 */
#pragma once
// Our own declarations of the WebView2 interfaces the page host uses, in their vtable order as the
// public WebView2 reference gives it (members only; each interface's IUnknown or base comes
// first). Every interface is written as one list of its members, from which come the declaration,
// a table of the member names in order and the slots the compiler gave them; the declaration
// tests hold them against the reference and against the SDK's own WebView2.h. (That header is
// kept out of the program: it does not compile cleanly with mingw-w64 and our warnings.)
#include <objidl.h>
#include <unknwn.h>
#include <windows.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace tovra::framework::win32::webview2 {

// An add_ member writes one of these through its pointer and the matching remove_ member takes it
// by value, so a caller that wants to unregister a handler has to keep the token. It is eight
// bytes and trivially copyable; a copy constructor or destructor of its own would change how it is
// passed and break the remove_ calls.
struct EventRegistrationToken {
  __int64 value = 0;
};

// A colour as the controller takes it; the field order is the reference's.
struct Color {
  // One byte per channel, alpha first: opaque red is {255, 255, 0, 0}. The defaults give alpha 0,
  // which is fully transparent. put_DefaultBackgroundColor takes the four bytes by value, so
  // reordering the fields would swap channels without a compile error.
  BYTE A = 0;
  BYTE R = 0;
  BYTE G = 0;
  BYTE B = 0;
};

// COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL: a filter for every kind of request.
inline constexpr int kWebResourceContextAll = 0;
// COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC.
inline constexpr int kMoveFocusProgrammatic = 0;

// These names are declared ahead because the member lists refer to one another in circles:
// CreateCoreWebView2Controller takes a completed handler, and that handler's Invoke takes a
// controller that is defined further down. A pointer to an incomplete type is enough for a
// signature; the definition is needed where a member is called.
struct ICoreWebView2;
// Ties a webview to its parent window, with put_Bounds setting the rectangle it fills there. Close
// shuts the webview down, so finish with the ICoreWebView2 taken from get_CoreWebView2 before
// calling it.
struct ICoreWebView2Controller;
// Makes controllers asynchronously, but web resource responses directly through an out parameter.
// Code that answers requests with new responses therefore has to keep a reference to the
// environment for as long as requests may arrive.
struct ICoreWebView2Environment;
// Reached through get_Settings of the webview. The switches use BOOL, a four-byte int; declaring
// one as C++ bool would let a get_ member write four bytes into a one-byte variable.
struct ICoreWebView2Settings;
// Made by CreateWebResourceResponse and handed over with put_Response of the request's arguments.
// The status code and its phrase are separate values, for example 404 and "Not Found", and nothing
// here keeps them in step.
struct ICoreWebView2WebResourceResponse;
// What the page asked for, taken from get_Request. get_Uri and get_Method hand out strings that
// the caller frees with CoTaskMemFree; a CoString does so when its put() is the out argument. Give
// each call its own CoString, since put() returns the address of the same pointer every time.
struct ICoreWebView2WebResourceRequest;
// Carries one message from the page. get_WebMessageAsJson serves messages of every type, while
// TryGetWebMessageAsString fails when the page posted something other than a string. A posted
// string keeps its quotes in the JSON form and loses them in the string form.
struct ICoreWebView2WebMessageReceivedEventArgs;
// Stands for one intercepted request: read get_Request, then call put_Response before Invoke
// returns. To answer later, GetDeferral has to be called inside Invoke. The deferral is typed as a
// bare IUnknown, so it must be queried for its own interface before it can be completed.
struct ICoreWebView2WebResourceRequestedEventArgs;
// put_Cancel with TRUE stops the navigation. It has to be called before Invoke returns, because
// this interface offers no GetDeferral to postpone the decision.
struct ICoreWebView2NavigationStartingEventArgs;
// Raised when page content asks for a new window. put_Handled with TRUE keeps the webview from
// opening a window of its own, and put_NewWindow names another webview to take the content
// instead.
struct ICoreWebView2NewWindowRequestedEventArgs;
// Test errorCode with FAILED before touching the environment pointer, which is of use only after
// success. The pointer is lent for the length of the call; keeping it takes an AddRef, which
// ComRef::borrow does, whereas ComRef::adopt would release a reference that was never taken. The
// same holds for the controller handler below.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
// The webview holds its own reference to a registered handler, so the ComRef from Handler::make
// may go once add_WebMessageReceived has returned. Whatever the handler's function captures by
// reference must live until the handler is removed or the webview is closed.
struct ICoreWebView2WebMessageReceivedEventHandler;
// Called for requests that match a filter, so add_WebResourceRequested brings nothing until
// AddWebResourceRequestedFilter has named a URI pattern and a context such as
// kWebResourceContextAll.
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2NewWindowRequestedEventHandler;
// Reports the id of a script given to AddScriptToExecuteOnDocumentCreated, which is what
// RemoveScriptToExecuteOnDocumentCreated takes. The id is lent for the call, so copy the text to
// keep it.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
// Never given (the defaults serve), so never declared.
struct ICoreWebView2EnvironmentOptions;

// The name, position and slot of every member; specialised for each interface below.
template <typename Interface>
struct Layout;

// Ends the chain of bases; each interface starts where its base's total stops.
// ICoreWebView2Controller has 23 members, so it covers slots 3 to 25 and its total is 26.
// ICoreWebView2Controller2 then adds slots 26 and 27, and ICoreWebView2Controller3 starts at 28.
// Without this specialisation, interfaces that derive from IUnknown would have no starting slot.
template <>
struct Layout<IUnknown> {
  static constexpr std::size_t total = 3;  // QueryInterface, AddRef, Release
};

// The vtable slot of a virtual member, from its pointer-to-member: under the Itanium C++ ABI,
// which g++ follows on Windows too, that pointer holds 1 plus the member's byte offset in the
// vtable.
template <typename Member>
std::size_t vtable_slot(Member member) {
  // The pointer-to-member must be two words, the function word and an adjustment of the object
  // pointer. An ABI with another size, such as one that uses a single word, stops the build here
  // instead of giving wrong slots.
  static_assert(sizeof(Member) == 2 * sizeof(std::ptrdiff_t));
  // Only the first word is used. The second, the adjustment, says nothing about the position in
  // the vtable.
  std::ptrdiff_t words[2];
  // Copying the bytes avoids reading the member pointer through a pointer of another type, which
  // the aliasing rules forbid. It also means the slot is worked out at run time, so slots() is not
  // constexpr.
  std::memcpy(words, &member, sizeof words);
  // With eight-byte pointers, slot 3 lies at byte offset 24 and is stored as 25: (25 - 1) / 8 = 3.
  // This holds for virtual members alone; for a non-virtual one the word is a code address and the
  // result would mean nothing.
  return static_cast<std::size_t>(words[0] - 1) / sizeof(void*);
}

// The parameter list travels in its own parentheses, so its commas do not split the macro
// arguments. A list must not repeat a name and signature from its base: that would override the
// inherited member instead of adding a slot, while Layout would still count it. A virtual
// destructor would likewise take up vtable entries and shift what follows.
#define TOVRA_WV2_DECLARE(name, params) virtual HRESULT STDMETHODCALLTYPE name params = 0;
// Drops the parameters and keeps the name. The trailing comma separates the array elements and is
// allowed after the last one, and the array takes its size from the list, so total follows when a
// member is added.
#define TOVRA_WV2_NAME(name, params) std::string_view(#name),
// Self is the alias inside Layout, since a member list does not know which interface it is
// expanded for. Member names must be unique within an interface, because the address of an
// overloaded member would be ambiguous here. For ICoreWebView2Controller2, slots() should give 26
// and 27, running from first to total - 1.
#define TOVRA_WV2_SLOT(name, params) vtable_slot(&Self::name),

// Declares `Name` deriving from `Base` with the members of `MEMBERS`, and its Layout.
#define TOVRA_WV2_INTERFACE(Name, Base, MEMBERS)                                  \
  struct Name : Base {                                                            \
    MEMBERS(TOVRA_WV2_DECLARE)                                                    \
  };                                                                              \
  template <>                                                                     \
  struct Layout<Name> {                                                           \
    using Self = Name;                                                            \
    static constexpr std::string_view name = #Name;                               \
    static constexpr std::array members = {MEMBERS(TOVRA_WV2_NAME)};              \
    static constexpr std::size_t first = Layout<Base>::total;                     \
    static constexpr std::size_t total = first + members.size();                  \
    static std::vector<std::size_t> slots() { return {MEMBERS(TOVRA_WV2_SLOT)}; } \
  };

using Token = EventRegistrationToken;

// ---- Completion and event handlers (implemented by the page host) ----

#define TOVRA_WV2_ENVIRONMENT_COMPLETED(M) \
  M(Invoke, (HRESULT errorCode, ICoreWebView2Environment * environment))
// A handler interface has the single member Invoke, in slot 3, so first is 3 and total is 4. The
// Args of a Handler built on it must match this parameter list exactly, or its override of Invoke
// does not compile.
TOVRA_WV2_INTERFACE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, IUnknown,
                    TOVRA_WV2_ENVIRONMENT_COMPLETED)

#define TOVRA_WV2_CONTROLLER_COMPLETED(M) \
  M(Invoke, (HRESULT errorCode, ICoreWebView2Controller * controller))
TOVRA_WV2_INTERFACE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, IUnknown,
                    TOVRA_WV2_CONTROLLER_COMPLETED)

#define TOVRA_WV2_WEB_MESSAGE_HANDLER(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2WebMessageReceivedEventArgs * args))
TOVRA_WV2_INTERFACE(ICoreWebView2WebMessageReceivedEventHandler, IUnknown,
                    TOVRA_WV2_WEB_MESSAGE_HANDLER)

#define TOVRA_WV2_WEB_RESOURCE_HANDLER(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2WebResourceRequestedEventArgs * args))
TOVRA_WV2_INTERFACE(ICoreWebView2WebResourceRequestedEventHandler, IUnknown,
                    TOVRA_WV2_WEB_RESOURCE_HANDLER)

#define TOVRA_WV2_NAVIGATION_STARTING_HANDLER(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2NavigationStartingEventArgs * args))
TOVRA_WV2_INTERFACE(ICoreWebView2NavigationStartingEventHandler, IUnknown,
                    TOVRA_WV2_NAVIGATION_STARTING_HANDLER)

#define TOVRA_WV2_NEW_WINDOW_HANDLER(M) \
  M(Invoke, (ICoreWebView2 * sender, ICoreWebView2NewWindowRequestedEventArgs * args))
TOVRA_WV2_INTERFACE(ICoreWebView2NewWindowRequestedEventHandler, IUnknown,
                    TOVRA_WV2_NEW_WINDOW_HANDLER)

#define TOVRA_WV2_SCRIPT_ADDED(M) M(Invoke, (HRESULT errorCode, LPCWSTR id))
TOVRA_WV2_INTERFACE(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, IUnknown,
                    TOVRA_WV2_SCRIPT_ADDED)

// ---- The environment, the controller and the webview ----

#define TOVRA_WV2_ENVIRONMENT(M)                                                               \
  M(CreateCoreWebView2Controller,                                                              \
    (HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler * handler))  \
  M(CreateWebResourceResponse, (IStream * content, int statusCode, LPCWSTR reasonPhrase,       \
                                LPCWSTR headers, ICoreWebView2WebResourceResponse** response)) \
  M(get_BrowserVersionString, (LPWSTR * versionInfo))                                          \
  M(add_NewBrowserVersionAvailable, (IUnknown * handler, Token * token))                       \
  M(remove_NewBrowserVersionAvailable, (Token token))
TOVRA_WV2_INTERFACE(ICoreWebView2Environment, IUnknown, TOVRA_WV2_ENVIRONMENT)

#define TOVRA_WV2_CONTROLLER(M)                                     \
  M(get_IsVisible, (BOOL * isVisible))                              \
  M(put_IsVisible, (BOOL isVisible))                                \
  M(get_Bounds, (RECT * bounds))                                    \
  M(put_Bounds, (RECT bounds))                                      \
  M(get_ZoomFactor, (double* zoomFactor))                           \
  M(put_ZoomFactor, (double zoomFactor))                            \
  M(add_ZoomFactorChanged, (IUnknown * handler, Token * token))     \
  M(remove_ZoomFactorChanged, (Token token))                        \
  M(SetBoundsAndZoomFactor, (RECT bounds, double zoomFactor))       \
  M(MoveFocus, (int reason))                                        \
  M(add_MoveFocusRequested, (IUnknown * handler, Token * token))    \
  M(remove_MoveFocusRequested, (Token token))                       \
  M(add_GotFocus, (IUnknown * handler, Token * token))              \
  M(remove_GotFocus, (Token token))                                 \
  M(add_LostFocus, (IUnknown * handler, Token * token))             \
  M(remove_LostFocus, (Token token))                                \
  M(add_AcceleratorKeyPressed, (IUnknown * handler, Token * token)) \
  M(remove_AcceleratorKeyPressed, (Token token))                    \
  M(get_ParentWindow, (HWND * parentWindow))                        \
  M(put_ParentWindow, (HWND parentWindow))                          \
  M(NotifyParentWindowPositionChanged, ())                          \
  M(Close, ())                                                      \
  M(get_CoreWebView2, (ICoreWebView2 * *coreWebView2))
TOVRA_WV2_INTERFACE(ICoreWebView2Controller, IUnknown, TOVRA_WV2_CONTROLLER)

#define TOVRA_WV2_CONTROLLER2(M)                           \
  M(get_DefaultBackgroundColor, (Color * backgroundColor)) \
  M(put_DefaultBackgroundColor, (Color backgroundColor))
TOVRA_WV2_INTERFACE(ICoreWebView2Controller2, ICoreWebView2Controller, TOVRA_WV2_CONTROLLER2)

#define TOVRA_WV2_CONTROLLER3(M)                                        \
  M(get_RasterizationScale, (double* scale))                            \
  M(put_RasterizationScale, (double scale))                             \
  M(get_ShouldDetectMonitorScaleChanges, (BOOL * value))                \
  M(put_ShouldDetectMonitorScaleChanges, (BOOL value))                  \
  M(add_RasterizationScaleChanged, (IUnknown * handler, Token * token)) \
  M(remove_RasterizationScaleChanged, (Token token))                    \
  M(get_BoundsMode, (int* boundsMode))                                  \
  M(put_BoundsMode, (int boundsMode))
TOVRA_WV2_INTERFACE(ICoreWebView2Controller3, ICoreWebView2Controller2, TOVRA_WV2_CONTROLLER3)

#define TOVRA_WV2_CONTROLLER4(M)           \
  M(get_AllowExternalDrop, (BOOL * value)) \
  M(put_AllowExternalDrop, (BOOL value))
TOVRA_WV2_INTERFACE(ICoreWebView2Controller4, ICoreWebView2Controller3, TOVRA_WV2_CONTROLLER4)

#define TOVRA_WV2_SETTINGS(M)                           \
  M(get_IsScriptEnabled, (BOOL * value))                \
  M(put_IsScriptEnabled, (BOOL value))                  \
  M(get_IsWebMessageEnabled, (BOOL * value))            \
  M(put_IsWebMessageEnabled, (BOOL value))              \
  M(get_AreDefaultScriptDialogsEnabled, (BOOL * value)) \
  M(put_AreDefaultScriptDialogsEnabled, (BOOL value))   \
  M(get_IsStatusBarEnabled, (BOOL * value))             \
  M(put_IsStatusBarEnabled, (BOOL value))               \
  M(get_AreDevToolsEnabled, (BOOL * value))             \
  M(put_AreDevToolsEnabled, (BOOL value))               \
  M(get_AreDefaultContextMenusEnabled, (BOOL * value))  \
  M(put_AreDefaultContextMenusEnabled, (BOOL value))    \
  M(get_AreHostObjectsAllowed, (BOOL * value))          \
  M(put_AreHostObjectsAllowed, (BOOL value))            \
  M(get_IsZoomControlEnabled, (BOOL * value))           \
  M(put_IsZoomControlEnabled, (BOOL value))             \
  M(get_IsBuiltInErrorPageEnabled, (BOOL * value))      \
  M(put_IsBuiltInErrorPageEnabled, (BOOL value))
TOVRA_WV2_INTERFACE(ICoreWebView2Settings, IUnknown, TOVRA_WV2_SETTINGS)

#define TOVRA_WV2_WEBVIEW(M)                                                      \
  M(get_Settings, (ICoreWebView2Settings * *settings))                            \
  M(get_Source, (LPWSTR * uri))                                                   \
  M(Navigate, (LPCWSTR uri))                                                      \
  M(NavigateToString, (LPCWSTR htmlContent))                                      \
  M(add_NavigationStarting,                                                       \
    (ICoreWebView2NavigationStartingEventHandler * handler, Token * token))       \
  M(remove_NavigationStarting, (Token token))                                     \
  M(add_ContentLoading, (IUnknown * handler, Token * token))                      \
  M(remove_ContentLoading, (Token token))                                         \
  M(add_SourceChanged, (IUnknown * handler, Token * token))                       \
  M(remove_SourceChanged, (Token token))                                          \
  M(add_HistoryChanged, (IUnknown * handler, Token * token))                      \
  M(remove_HistoryChanged, (Token token))                                         \
  M(add_NavigationCompleted, (IUnknown * handler, Token * token))                 \
  M(remove_NavigationCompleted, (Token token))                                    \
  M(add_FrameNavigationStarting,                                                  \
    (ICoreWebView2NavigationStartingEventHandler * handler, Token * token))       \
  M(remove_FrameNavigationStarting, (Token token))                                \
  M(add_FrameNavigationCompleted, (IUnknown * handler, Token * token))            \
  M(remove_FrameNavigationCompleted, (Token token))                               \
  M(add_ScriptDialogOpening, (IUnknown * handler, Token * token))                 \
  M(remove_ScriptDialogOpening, (Token token))                                    \
  M(add_PermissionRequested, (IUnknown * handler, Token * token))                 \
  M(remove_PermissionRequested, (Token token))                                    \
  M(add_ProcessFailed, (IUnknown * handler, Token * token))                       \
  M(remove_ProcessFailed, (Token token))                                          \
  M(AddScriptToExecuteOnDocumentCreated,                                          \
    (LPCWSTR javaScript,                                                          \
     ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler * handler)) \
  M(RemoveScriptToExecuteOnDocumentCreated, (LPCWSTR id))                         \
  M(ExecuteScript, (LPCWSTR javaScript, IUnknown * handler))                      \
  M(CapturePreview, (int imageFormat, IStream* imageStream, IUnknown* handler))   \
  M(Reload, ())                                                                   \
  M(PostWebMessageAsJson, (LPCWSTR webMessageAsJson))                             \
  M(PostWebMessageAsString, (LPCWSTR webMessageAsString))                         \
  M(add_WebMessageReceived,                                                       \
    (ICoreWebView2WebMessageReceivedEventHandler * handler, Token * token))       \
  M(remove_WebMessageReceived, (Token token))                                     \
  M(CallDevToolsProtocolMethod,                                                   \
    (LPCWSTR methodName, LPCWSTR parametersAsJson, IUnknown * handler))           \
  M(get_BrowserProcessId, (UINT32 * value))                                       \
  M(get_CanGoBack, (BOOL * canGoBack))                                            \
  M(get_CanGoForward, (BOOL * canGoForward))                                      \
  M(GoBack, ())                                                                   \
  M(GoForward, ())                                                                \
  M(GetDevToolsProtocolEventReceiver, (LPCWSTR eventName, IUnknown * *receiver))  \
  M(Stop, ())                                                                     \
  M(add_NewWindowRequested,                                                       \
    (ICoreWebView2NewWindowRequestedEventHandler * handler, Token * token))       \
  M(remove_NewWindowRequested, (Token token))                                     \
  M(add_DocumentTitleChanged, (IUnknown * handler, Token * token))                \
  M(remove_DocumentTitleChanged, (Token token))                                   \
  M(get_DocumentTitle, (LPWSTR * title))                                          \
  M(AddHostObjectToScript, (LPCWSTR name, VARIANT * object))                      \
  M(RemoveHostObjectFromScript, (LPCWSTR name))                                   \
  M(OpenDevToolsWindow, ())                                                       \
  M(add_ContainsFullScreenElementChanged, (IUnknown * handler, Token * token))    \
  M(remove_ContainsFullScreenElementChanged, (Token token))                       \
  M(get_ContainsFullScreenElement, (BOOL * containsFullScreenElement))            \
  M(add_WebResourceRequested,                                                     \
    (ICoreWebView2WebResourceRequestedEventHandler * handler, Token * token))     \
  M(remove_WebResourceRequested, (Token token))                                   \
  M(AddWebResourceRequestedFilter, (LPCWSTR uri, int resourceContext))            \
  M(RemoveWebResourceRequestedFilter, (LPCWSTR uri, int resourceContext))         \
  M(add_WindowCloseRequested, (IUnknown * handler, Token * token))                \
  M(remove_WindowCloseRequested, (Token token))
TOVRA_WV2_INTERFACE(ICoreWebView2, IUnknown, TOVRA_WV2_WEBVIEW)

// ---- Event arguments, requests and responses ----

#define TOVRA_WV2_WEB_MESSAGE_ARGS(M)      \
  M(get_Source, (LPWSTR * source))         \
  M(get_WebMessageAsJson, (LPWSTR * json)) \
  M(TryGetWebMessageAsString, (LPWSTR * text))
TOVRA_WV2_INTERFACE(ICoreWebView2WebMessageReceivedEventArgs, IUnknown, TOVRA_WV2_WEB_MESSAGE_ARGS)

#define TOVRA_WV2_WEB_RESOURCE_ARGS(M)                            \
  M(get_Request, (ICoreWebView2WebResourceRequest * *request))    \
  M(get_Response, (ICoreWebView2WebResourceResponse * *response)) \
  M(put_Response, (ICoreWebView2WebResourceResponse * response))  \
  M(GetDeferral, (IUnknown * *deferral))                          \
  M(get_ResourceContext, (int* context))
TOVRA_WV2_INTERFACE(ICoreWebView2WebResourceRequestedEventArgs, IUnknown,
                    TOVRA_WV2_WEB_RESOURCE_ARGS)

#define TOVRA_WV2_WEB_RESOURCE_REQUEST(M) \
  M(get_Uri, (LPWSTR * uri))              \
  M(put_Uri, (LPCWSTR uri))               \
  M(get_Method, (LPWSTR * method))        \
  M(put_Method, (LPCWSTR method))         \
  M(get_Content, (IStream * *content))    \
  M(put_Content, (IStream * content))     \
  M(get_Headers, (IUnknown * *headers))
TOVRA_WV2_INTERFACE(ICoreWebView2WebResourceRequest, IUnknown, TOVRA_WV2_WEB_RESOURCE_REQUEST)

#define TOVRA_WV2_WEB_RESOURCE_RESPONSE(M)     \
  M(get_Content, (IStream * *content))         \
  M(put_Content, (IStream * content))          \
  M(get_Headers, (IUnknown * *headers))        \
  M(get_StatusCode, (int* statusCode))         \
  M(put_StatusCode, (int statusCode))          \
  M(get_ReasonPhrase, (LPWSTR * reasonPhrase)) \
  M(put_ReasonPhrase, (LPCWSTR reasonPhrase))
TOVRA_WV2_INTERFACE(ICoreWebView2WebResourceResponse, IUnknown, TOVRA_WV2_WEB_RESOURCE_RESPONSE)

#define TOVRA_WV2_NAVIGATION_STARTING_ARGS(M)      \
  M(get_Uri, (LPWSTR * uri))                       \
  M(get_IsUserInitiated, (BOOL * isUserInitiated)) \
  M(get_IsRedirected, (BOOL * isRedirected))       \
  M(get_RequestHeaders, (IUnknown * *headers))     \
  M(get_Cancel, (BOOL * cancel))                   \
  M(put_Cancel, (BOOL cancel))                     \
  M(get_NavigationId, (UINT64 * navigationId))
TOVRA_WV2_INTERFACE(ICoreWebView2NavigationStartingEventArgs, IUnknown,
                    TOVRA_WV2_NAVIGATION_STARTING_ARGS)

#define TOVRA_WV2_NEW_WINDOW_ARGS(M)               \
  M(get_Uri, (LPWSTR * uri))                       \
  M(put_NewWindow, (ICoreWebView2 * newWindow))    \
  M(get_NewWindow, (ICoreWebView2 * *newWindow))   \
  M(put_Handled, (BOOL handled))                   \
  M(get_Handled, (BOOL * handled))                 \
  M(get_IsUserInitiated, (BOOL * isUserInitiated)) \
  M(GetDeferral, (IUnknown * *deferral))           \
  M(get_WindowFeatures, (IUnknown * *value))
TOVRA_WV2_INTERFACE(ICoreWebView2NewWindowRequestedEventArgs, IUnknown, TOVRA_WV2_NEW_WINDOW_ARGS)

#undef TOVRA_WV2_INTERFACE
#undef TOVRA_WV2_SLOT
#undef TOVRA_WV2_NAME
#undef TOVRA_WV2_DECLARE

// Interface identifiers from the reference: the ones the page host asks for, and the ones its
// handlers answer to.
inline constexpr GUID kIidController2 = {
    0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
// ICoreWebView2Controller4 derives from the second and third controller interfaces, so one
// successful query for it also reaches the background colour and the rasterization scale. An
// installed runtime may not offer it; ComRef::query then returns an empty reference, which has to
// be tested before use. The identifier and the type given to query must name the same interface,
// as nothing checks that they agree.
inline constexpr GUID kIidController4 = {
    0x97d418d5, 0xa426, 0x4e49, {0xa1, 0x51, 0xe1, 0xa1, 0x0f, 0x32, 0x7d, 0x9e}};
// Handler takes its identifier as a reference template argument, so these have to be objects with
// static storage. Being inline, each is one object across the whole program, and equal Handler
// instantiations in different source files are the same type.
inline constexpr GUID kIidEnvironmentCompletedHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// Handler::QueryInterface compares against this value byte for byte. One wrong digit would still
// compile, but a query for the real interface would get E_NOINTERFACE.
inline constexpr GUID kIidControllerCompletedHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr GUID kIidWebMessageReceivedHandler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr GUID kIidWebResourceRequestedHandler = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
// One identifier serves both add_NavigationStarting and add_FrameNavigationStarting, since the two
// take the same handler type. A handler registered with both cannot tell from its arguments' type
// which event called it.
inline constexpr GUID kIidNavigationStartingHandler = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr GUID kIidNewWindowRequestedHandler = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
// Pairs with the handler whose Invoke takes an HRESULT and an id string, not an object; that id is
// the key for removing the script again.
inline constexpr GUID kIidScriptAddedHandler = {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};

// The loader's entry point, CreateCoreWebView2EnvironmentWithOptions.
using CreateEnvironment =
    HRESULT(STDAPICALLTYPE*)(LPCWSTR browserExecutableFolder, LPCWSTR userDataFolder,
                             ICoreWebView2EnvironmentOptions* environmentOptions,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace tovra::framework::win32::webview2
