// datbrowser's windows as the program starts them: the record editor (the main window), the
// hidden table grid window and the query window, in that order. The program and its tests start
// them through this one function.
#pragma once

void createWindows();
