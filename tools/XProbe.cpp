/*
 * Queries an X server directly over one xcb connection that the object opens and closes. Apart
 * from the close request, which is only sent, each query waits for its reply before the next goes
 * out, so results can be out of date by the time they are used. A window that disappears in
 * between shows up as a null reply, which the window queries turn into an empty result or a
 * skipped window. Window searches start from the root's children and filter them through property
 * reads, which in turn resolve names to atoms.
 */
#include "XProbe.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace tarnwick::tools {

namespace {

// xcb hands out replies allocated with malloc.
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// A null reply is fine here: unique_ptr calls the deleter only for a non-null pointer, so callers
// just test the result.
template <typename Reply> ReplyPtr<Reply> owned(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

} // namespace

XProbe::XProbe(const QByteArray& display) {
    connection_ = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (xcb_connection_has_error(connection_) != 0) {
        // xcb_connect returns an object even on failure, and that object must still be released.
        // The destructor does not run when a constructor throws, so it is done here.
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot open X display " + display.toStdString());
    }
    // The screen record lies inside the setup data that the connection owns: it is not freed
    // separately and is valid only until the disconnect.
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
}

XProbe::~XProbe() {
    xcb_disconnect(connection_);
}

QSize XProbe::screenSize() const {
    return {screen_->width_in_pixels, screen_->height_in_pixels};
}

xcb_window_t XProbe::rootWindow() const {
    return screen_->root;
}

QImage XProbe::grabScreen(const QRect& area) {
    const auto reply = owned(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root,
                      static_cast<std::int16_t>(area.x()), static_cast<std::int16_t>(area.y()),
                      static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), ~0u),
        nullptr));
    // A refused request, such as an area reaching beyond the screen, gives a null reply. The depth
    // test guards the four-bytes-per-pixel layout assumed below.
    if (!reply || reply->depth != 24) {
        throw std::runtime_error("cannot read the screen as 24-bit colour");
    }
    // 24-bit colour comes as 32 bits per pixel, blue first: Qt's RGB32.
    const QImage view(xcb_get_image_data(reply.get()), area.width(), area.height(),
                      area.width() * 4, QImage::Format_RGB32);
    // The view only borrows the reply's memory, which is freed on return, so the pixels must be
    // copied out first.
    return view.copy();
}

std::vector<xcb_window_t> XProbe::topLevelWindows(pid_t pid) {
    std::vector<xcb_window_t> windows;
    const auto tree = owned(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr));
    if (!tree) {
        return windows;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const auto attributes = owned(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
        // The window may have gone since the tree was read, leaving no attributes. Viewable also
        // demands that the ancestors are mapped.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        if (pid != 0) {
            const QByteArray owner = property(children[i], "_NET_WM_PID");
            std::uint32_t ownerPid = 0;
            // An unset property comes back with size 0, so a window that does not state its
            // process is left out whenever a pid is given.
            if (owner.size() != sizeof ownerPid) {
                continue;
            }
            std::memcpy(&ownerPid, owner.constData(), sizeof ownerPid);
            if (ownerPid != static_cast<std::uint32_t>(pid)) {
                continue;
            }
        }
        windows.push_back(children[i]);
    }
    return windows;
}

std::vector<xcb_window_t> XProbe::windowsTitled(const QString& title) {
    std::vector<xcb_window_t> titled;
    for (const xcb_window_t window : topLevelWindows()) {
        // The match is exact and case-sensitive. A window without this property reads as an empty
        // title.
        if (QString::fromUtf8(property(window, "_NET_WM_NAME")) == title) {
            titled.push_back(window);
        }
    }
    return titled;
}

QRect XProbe::windowGeometry(xcb_window_t window) {
    const auto geometry =
        owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    // The geometry reply gives a position relative to the parent, which may be a window manager's
    // frame. Translating the window's own corner (0, 0) to the root gives the screen position
    // instead.
    const auto onScreen = owned(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0), nullptr));
    if (!geometry || !onScreen) {
        return {};
    }
    return {onScreen->dst_x, onScreen->dst_y, geometry->width, geometry->height};
}

QByteArray XProbe::property(xcb_window_t window, const char* name) {
    // Long enough for a title or an icon of a few sizes, in 32-bit units.
    constexpr std::uint32_t MaximumLength = 1 << 20;
    const auto reply =
        owned(xcb_get_property_reply(connection_,
                                     xcb_get_property(connection_, 0, window, atom(name),
                                                      XCB_GET_PROPERTY_TYPE_ANY, 0, MaximumLength),
                                     nullptr));
    if (!reply) {
        return {};
    }
    // The byte array copies the value before the reply is freed. The length is in bytes, so one
    // 32-bit item counts as 4.
    return {static_cast<const char*>(xcb_get_property_value(reply.get())),
            xcb_get_property_value_length(reply.get())};
}

void XProbe::requestClose(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    // No reply is awaited that would push the request out, so without the flush it could stay in
    // the output buffer.
    xcb_flush(connection_);
}

xcb_atom_t XProbe::atom(const char* name) {
    const auto reply = owned(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

} // namespace tarnwick::tools
