// The Tab and Shift+Tab walk that both window backends share: which tab
// stop comes next. No toolkit: each backend says which controls take the
// focus and which may have it now. Any thread (it reads only its arguments).
#pragma once

#include <cstddef>
#include <vector>

namespace platform {

// The next (or previous) control after `from` in creation order `order`
// that `isStop` names a tab stop and `canFocus` accepts now, wrapping;
// `from` = -1 (or any number not a stop) starts before the first stop (or
// after the last). -1 when no stop can take the focus.
template <typename IsStop, typename CanFocus>
int NextTabStop(const std::vector<int>& order, int from, bool forward, IsStop isStop,
                CanFocus canFocus) {
  std::vector<int> stops;
  for (int n : order) {
    if (isStop(n)) stops.push_back(n);
  }
  const int count = static_cast<int>(stops.size());
  int index = forward ? -1 : count;
  for (int i = 0; i < count; ++i) {
    if (stops[static_cast<std::size_t>(i)] == from) index = i;
  }
  for (int step = 1; step <= count; ++step) {
    const int i = ((index + (forward ? step : -step)) % count + count) % count;
    if (canFocus(stops[static_cast<std::size_t>(i)])) return stops[static_cast<std::size_t>(i)];
  }
  return -1;
}

}  // namespace platform
