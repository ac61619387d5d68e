// Our WebView2 declarations against the public reference: each interface's members, in order,
// where its slots begin, the slots the compiler gave them, and the identifiers we use.
#include "framework/win32/webview2_interfaces.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tovra::framework::win32::webview2 {
namespace {

// Each interface's own members in vtable order, and the slot of the first, written from the
// reference (IUnknown takes slots 0 to 2).
struct Reference {
  // It is 3 for an interface directly on IUnknown, and higher for one that extends another, whose
  // slots come first.
  std::size_t first;
  // The order is part of what is checked: a COM call goes by slot number, so two swapped names
  // would mean calling the wrong function.
  std::vector<std::string_view> members;
};

// Five members in slots 3 to 7.
const Reference kEnvironment{
    3,
    {"CreateCoreWebView2Controller", "CreateWebResourceResponse", "get_BrowserVersionString",
     "add_NewBrowserVersionAvailable", "remove_NewBrowserVersionAvailable"}};

// These 23 members fill slots 3 to 25, which is why the next version of the controller begins at
// 26. A member added or lost here would shift the start of the three tables that follow.
const Reference kController{3,
                            {"get_IsVisible",
                             "put_IsVisible",
                             "get_Bounds",
                             "put_Bounds",
                             "get_ZoomFactor",
                             "put_ZoomFactor",
                             "add_ZoomFactorChanged",
                             "remove_ZoomFactorChanged",
                             "SetBoundsAndZoomFactor",
                             "MoveFocus",
                             "add_MoveFocusRequested",
                             "remove_MoveFocusRequested",
                             "add_GotFocus",
                             "remove_GotFocus",
                             "add_LostFocus",
                             "remove_LostFocus",
                             "add_AcceleratorKeyPressed",
                             "remove_AcceleratorKeyPressed",
                             "get_ParentWindow",
                             "put_ParentWindow",
                             "NotifyParentWindowPositionChanged",
                             "Close",
                             "get_CoreWebView2"}};
// Only the members this version adds are listed. They take slots 26 and 27, so the next table
// starts at 28.
const Reference kController2{26, {"get_DefaultBackgroundColor", "put_DefaultBackgroundColor"}};
// Eight members in slots 28 to 35, which puts the start of the fourth version at 36.
const Reference kController3{
    28,
    {"get_RasterizationScale", "put_RasterizationScale", "get_ShouldDetectMonitorScaleChanges",
     "put_ShouldDetectMonitorScaleChanges", "add_RasterizationScaleChanged",
     "remove_RasterizationScaleChanged", "get_BoundsMode", "put_BoundsMode"}};
const Reference kController4{36, {"get_AllowExternalDrop", "put_AllowExternalDrop"}};

// Nine properties, each a getter directly followed by its setter, in slots 3 to 20.
const Reference kSettings{
    3,
    {"get_IsScriptEnabled", "put_IsScriptEnabled", "get_IsWebMessageEnabled",
     "put_IsWebMessageEnabled", "get_AreDefaultScriptDialogsEnabled",
     "put_AreDefaultScriptDialogsEnabled", "get_IsStatusBarEnabled", "put_IsStatusBarEnabled",
     "get_AreDevToolsEnabled", "put_AreDevToolsEnabled", "get_AreDefaultContextMenusEnabled",
     "put_AreDefaultContextMenusEnabled", "get_AreHostObjectsAllowed", "put_AreHostObjectsAllowed",
     "get_IsZoomControlEnabled", "put_IsZoomControlEnabled", "get_IsBuiltInErrorPageEnabled",
     "put_IsBuiltInErrorPageEnabled"}};

// The table is kept complete, including calls that may not be used, because each entry holds the
// place of those after it. For example add_WebMessageReceived is the 32nd name, so it sits in slot
// 34; leaving out any earlier name would move it to 33.
const Reference kWebView{3,
                         {"get_Settings",
                          "get_Source",
                          "Navigate",
                          "NavigateToString",
                          "add_NavigationStarting",
                          "remove_NavigationStarting",
                          "add_ContentLoading",
                          "remove_ContentLoading",
                          "add_SourceChanged",
                          "remove_SourceChanged",
                          "add_HistoryChanged",
                          "remove_HistoryChanged",
                          "add_NavigationCompleted",
                          "remove_NavigationCompleted",
                          "add_FrameNavigationStarting",
                          "remove_FrameNavigationStarting",
                          "add_FrameNavigationCompleted",
                          "remove_FrameNavigationCompleted",
                          "add_ScriptDialogOpening",
                          "remove_ScriptDialogOpening",
                          "add_PermissionRequested",
                          "remove_PermissionRequested",
                          "add_ProcessFailed",
                          "remove_ProcessFailed",
                          "AddScriptToExecuteOnDocumentCreated",
                          "RemoveScriptToExecuteOnDocumentCreated",
                          "ExecuteScript",
                          "CapturePreview",
                          "Reload",
                          "PostWebMessageAsJson",
                          "PostWebMessageAsString",
                          "add_WebMessageReceived",
                          "remove_WebMessageReceived",
                          "CallDevToolsProtocolMethod",
                          "get_BrowserProcessId",
                          "get_CanGoBack",
                          "get_CanGoForward",
                          "GoBack",
                          "GoForward",
                          "GetDevToolsProtocolEventReceiver",
                          "Stop",
                          "add_NewWindowRequested",
                          "remove_NewWindowRequested",
                          "add_DocumentTitleChanged",
                          "remove_DocumentTitleChanged",
                          "get_DocumentTitle",
                          "AddHostObjectToScript",
                          "RemoveHostObjectFromScript",
                          "OpenDevToolsWindow",
                          "add_ContainsFullScreenElementChanged",
                          "remove_ContainsFullScreenElementChanged",
                          "get_ContainsFullScreenElement",
                          "add_WebResourceRequested",
                          "remove_WebResourceRequested",
                          "AddWebResourceRequestedFilter",
                          "RemoveWebResourceRequestedFilter",
                          "add_WindowCloseRequested",
                          "remove_WindowCloseRequested"}};

const Reference kWebMessageArgs{3,
                                {"get_Source", "get_WebMessageAsJson", "TryGetWebMessageAsString"}};
const Reference kWebResourceArgs{
    3, {"get_Request", "get_Response", "put_Response", "GetDeferral", "get_ResourceContext"}};
const Reference kWebResourceRequest{3,
                                    {"get_Uri", "put_Uri", "get_Method", "put_Method",
                                     "get_Content", "put_Content", "get_Headers"}};
// The headers have a getter but no setter, so the get and put pairs are broken here. Adding a
// put_Headers for symmetry would move the status code and reason phrase one slot on.
const Reference kWebResourceResponse{3,
                                     {"get_Content", "put_Content", "get_Headers", "get_StatusCode",
                                      "put_StatusCode", "get_ReasonPhrase", "put_ReasonPhrase"}};
const Reference kNavigationStartingArgs{
    3,
    {"get_Uri", "get_IsUserInitiated", "get_IsRedirected", "get_RequestHeaders", "get_Cancel",
     "put_Cancel", "get_NavigationId"}};
// Here put_NewWindow and put_Handled come before their getters, the other way round from the pairs
// in the other tables. Sorting them to look alike would swap slots 4 and 5, and 6 and 7.
const Reference kNewWindowArgs{
    3,
    {"get_Uri", "put_NewWindow", "get_NewWindow", "put_Handled", "get_Handled",
     "get_IsUserInitiated", "GetDeferral", "get_WindowFeatures"}};
// Shared by the completion and event handlers, whose one member of their own is Invoke in slot 3.
// Their argument types differ, but this table compares names and places, not parameters.
const Reference kInvokeOnly{3, {"Invoke"}};

// Checks one interface in two ways: the names listed by its Layout against the reference, then the
// slot numbers found for the members themselves. The names alone would not show that the virtual
// table has the same order, and the slots alone would not show which member sits in each.
template <typename Interface>
void expect_matches(const Reference& reference) {
  using L = Layout<Interface>;
  // The same checks run for twenty interfaces, so a failure has to carry the name of the one it is
  // about.
  SCOPED_TRACE(std::string(L::name));
  EXPECT_EQ(L::first, reference.first);
  // Copied into a vector so that both sides have the same type and can be compared and printed
  // whole.
  const std::vector<std::string_view> ours(L::members.begin(), L::members.end());
  // A difference here does not stop the test, so wrong slots are still reported beside the wrong
  // names.
  EXPECT_EQ(ours, reference.members);
  // The slots the compiler gave each member follow on from the base's, one after another.
  const auto slots = L::slots();
  // This one has to stop the test: the loop goes by the number of slots and indexes the reference
  // with it, so a shorter reference would be read past its end.
  ASSERT_EQ(slots.size(), reference.members.size());
  // For the second controller version, i = 1 expects slot 26 + 1 = 27 for
  // put_DefaultBackgroundColor.
  for (std::size_t i = 0; i < slots.size(); ++i)
    EXPECT_EQ(slots[i], reference.first + i) << reference.members[i];
}

// The pairs of interface and table are written by hand, so a newly declared interface is checked
// here once it has a line of its own. The handlers all go against the one Invoke table.
TEST(WebView2Declarations, FollowTheReferenceMemberByMember) {
  expect_matches<ICoreWebView2Environment>(kEnvironment);
  expect_matches<ICoreWebView2Controller>(kController);
  expect_matches<ICoreWebView2Controller2>(kController2);
  expect_matches<ICoreWebView2Controller3>(kController3);
  expect_matches<ICoreWebView2Controller4>(kController4);
  expect_matches<ICoreWebView2Settings>(kSettings);
  expect_matches<ICoreWebView2>(kWebView);
  expect_matches<ICoreWebView2WebMessageReceivedEventArgs>(kWebMessageArgs);
  expect_matches<ICoreWebView2WebResourceRequestedEventArgs>(kWebResourceArgs);
  expect_matches<ICoreWebView2WebResourceRequest>(kWebResourceRequest);
  expect_matches<ICoreWebView2WebResourceResponse>(kWebResourceResponse);
  expect_matches<ICoreWebView2NavigationStartingEventArgs>(kNavigationStartingArgs);
  expect_matches<ICoreWebView2NewWindowRequestedEventArgs>(kNewWindowArgs);
  expect_matches<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(kInvokeOnly);
  expect_matches<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(kInvokeOnly);
  expect_matches<ICoreWebView2WebMessageReceivedEventHandler>(kInvokeOnly);
  expect_matches<ICoreWebView2WebResourceRequestedEventHandler>(kInvokeOnly);
  expect_matches<ICoreWebView2NavigationStartingEventHandler>(kInvokeOnly);
  expect_matches<ICoreWebView2NewWindowRequestedEventHandler>(kInvokeOnly);
  expect_matches<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(kInvokeOnly);
}

// The webview's full table: 58 members after IUnknown's three.
TEST(WebView2Declarations, TheWebViewHasItsWholeTable) {
  EXPECT_EQ(Layout<ICoreWebView2>::total, 61u);
  // The total counts inherited slots too: IUnknown's 3, then 23, 2, 8 and 2 from the four
  // controller versions make 38.
  EXPECT_EQ(Layout<ICoreWebView2Controller4>::total, 38u);
}

// Writes an identifier in the usual 8-4-4-4-12 grouping, in lower case and without braces, which
// is how the expected strings below are written. The first two bytes of Data4 make the fourth
// group and the other six make the last one.
std::string text(const GUID& g) {
  // The text is 36 characters and a terminating null, so 40 is enough.
  char out[40];
  // Each field is padded with zeros to its full width; without that a group such as 00e6 would
  // come out as e6 and the comparison would fail. Data1 is cast because the format asks for an
  // unsigned long.
  std::snprintf(out, sizeof out, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return out;
}

// Comparing text instead of the binary values makes a failure print both identifiers in readable
// form. The handler identifiers matter at run time, since a handler's QueryInterface answers to
// the identifier it was made with.
TEST(WebView2Declarations, InterfaceIdentifiersAreTheReferences) {
  const std::pair<const GUID*, const char*> cases[] = {
      {&kIidController2, "c979903e-d4ca-4228-92eb-47ee3fa96eab"},
      {&kIidController4, "97d418d5-a426-4e49-a151-e1a10f327d9e"},
      {&kIidEnvironmentCompletedHandler, "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d"},
      {&kIidControllerCompletedHandler, "6c4819f3-c9b7-4260-8127-c9f5bde7f68c"},
      {&kIidWebMessageReceivedHandler, "57213f19-00e6-49fa-8e07-898ea01ecbd2"},
      {&kIidWebResourceRequestedHandler, "ab00b74c-15f1-4646-80e8-e76341d25d71"},
      {&kIidNavigationStartingHandler, "9adbe429-f36d-432b-9ddc-f8881fbd76e3"},
      {&kIidNewWindowRequestedHandler, "d4c185fe-c81c-4989-97af-2d3fa7ab5651"},
      {&kIidScriptAddedHandler, "b99369f3-9b11-47b5-bc6f-8e7895fcea17"},
  };
  // text() returns a std::string, so the comparison with the literal is by characters and not by
  // address.
  for (const auto& [iid, expected] : cases) EXPECT_EQ(text(*iid), expected);
}

}  // namespace
}  // namespace tovra::framework::win32::webview2
