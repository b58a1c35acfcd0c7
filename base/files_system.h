// What the file layer asks of the system outside its table: the id of this process, which no
// test needs to fail.  Defined beside the table's implementation, in files_posix.cpp and
// files_win32.cpp.
#pragma once

long systemProcessId();
