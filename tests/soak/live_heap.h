// The bytes the soak process holds from malloc and its kin, over all
// threads and libraries; -1 in sanitizer builds, which count nothing.
// Any thread.
#pragma once

long LiveHeapBytes();
