// Messages of the system's console tools arrive in the OEM code page, not in UTF-8.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/console_text.hpp"

namespace tovra::platform {
namespace {

TEST(TextFromConsoleOutput, ReadsTheOemCodePage) {
  // In both Western OEM code pages 0x82 is "é" and 0x94 is "ö"; as UTF-8 they are not text.
  const UINT code_page = ::GetOEMCP();
  if (code_page != 437 && code_page != 850) GTEST_SKIP() << "OEM code page " << code_page;
  EXPECT_EQ(text_from_console_output("Erreur : le processus \x82tait d\x82j\x85 arr\x88t\x82."),
            "Erreur : le processus \u00e9tait d\u00e9j\u00e0 arr\u00eat\u00e9.");
  EXPECT_EQ(text_from_console_output("Gr\x94\xe1"
                                     "e\r\n"),
            "Gr\u00f6\u00dfe\r\n");
  EXPECT_EQ(text_from_console_output("SUCCESS: plain ASCII"), "SUCCESS: plain ASCII");
  EXPECT_EQ(text_from_console_output(""), "");
}

}  // namespace
}  // namespace tovra::platform
