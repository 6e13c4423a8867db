// The window tree of the display as the backend reads it: a window's parent and children, and
// the walk up from a window to one of ours. Any client can shape the tree, so a read survives any
// width (the protocol's 16-bit child count wraps at 65,536 children, and Xlib then leaves the
// reply half read and aborts; xcb's reply length counts them all) and the walk any depth.
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/backend/x11/x11_internal.h"

namespace {
// Another client may put windows into ours, a level or two down; the walk up from a window looks
// no further than this many parents, one round trip each, however deep a foreign chain goes.
constexpr int INSIDE_OURS_DEPTH = 8;
}  // namespace

bool X11QueryTree(Window window, Window* root, Window* parent, std::vector<Window>* children) {
    xcb_connection_t* connection = XGetXCBConnection(x11.display);
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* reply =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, (xcb_window_t)window), &error);
    free(error);
    if (!reply) return false;
    if (root) *root = reply->root;
    if (parent) *parent = reply->parent;
    if (children) {
        // One 32-bit unit of the reply's length per child, whatever children_len says.
        const xcb_window_t* ids = xcb_query_tree_children(reply);
        children->assign(ids, ids + reply->length);
    }
    free(reply);
    return true;
}

bool X11IsOurWindowOrInside(Window id) {
    for (int level = 0; level <= INSIDE_OURS_DEPTH && id != 0 && id != x11.root; level++) {
        if (X11FindOurWindow((uint32_t)id)) return true;
        Window parent = 0;
        if (!X11QueryTree(id, nullptr, &parent, nullptr)) return false;
        id = parent;
    }
    return false;
}
