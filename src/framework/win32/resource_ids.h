/* Resource identifiers shared by the program's resource script and the code that loads them. */
#pragma once
#define TOVRA_PROGRAM_ICON 1
