/* Clicks the first mouse button where the pointer is, through the XTEST
 * extension, and returns once the X server has taken both events: a click
 * that costs a small process start and one round trip, for timing what a
 * click sets off. Position the pointer first (xdotool mousemove).
 * Usage: x_click */
#include <stdio.h>
#include <stdlib.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

int main(void) {
  xcb_connection_t* connection = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(connection)) {
    fprintf(stderr, "x_click: cannot open display\n");
    return 1;
  }
  xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), NULL));
  xcb_disconnect(connection);
  return 0;
}
