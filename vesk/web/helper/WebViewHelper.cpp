// The editor's web view, in a process of its own: GTK and WebKitGTK never enter the host. The
// editor starts this program with one end of a socket pair as --socket-fd; everything else arrives
// as frames (see FrameCodec.h). The program shows the page in a GtkPlug whose X window id it sends
// back for the editor to embed, and ends at once when the socket closes or its parent dies.

#include "vesk/web/FrameCodec.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
namespace frame = vesk::web::frame;

constexpr const char* scheme = "juce";
constexpr const char* messageHandlerName = "__JUCE__";

// Process-wide state shared by every callback below; the frames to and from the editor tie its
// pending maps and counter together.
struct Helper
{
    int fd = -1;
    frame::Decoder decoder;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* contentManager = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* plug = nullptr;
    // One counter feeds both pending maps, so an id names a single request across both: a scheme
    // request taking 1 makes the next navigation take 2.
    std::uint32_t nextId = 1;
    bool developerTools = false;
    // Each entry holds a reference taken when the request arrived and dropped when the editor
    // answers; an id the editor never answers keeps its request alive.
    std::map<std::uint32_t, WebKitURISchemeRequest*> pendingResources;
    std::map<std::uint32_t, WebKitPolicyDecision*> pendingDecisions;
};

// A global, because every GLib callback here is connected with nullptr as its user data.
Helper helper;

/** Blocking write of a whole frame; the editor never blocks on its side, so this cannot deadlock.
    A broken socket means the editor is gone. */
void send (const frame::Frame& f)
{
    const auto bytes = frame::encode (f);
    std::size_t done = 0;
    while (done < bytes.size())
    {
        // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE, so the
        // check below decides how the process ends.
        const auto n = ::send (helper.fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes written or any error other than EINTR ends the process at once with _exit,
        // without running static destructors.
        if (n <= 0)
            _exit (0);
        done += static_cast<std::size_t> (n);
    }
}

void sendFailure (const std::string& reason)
{
    send ({ frame::Kind::failure, 0, { reason } });
}

//==============================================================================
void onSchemeRequest (WebKitURISchemeRequest* request, gpointer)
{
    // The id is echoed back in the editor's resource frame, which finishResource matches against
    // the map.
    const auto id = helper.nextId++;
    // The request must outlive this callback, since it is finished later from a frame the editor
    // sends.
    g_object_ref (request);
    helper.pendingResources[id] = request;
    send ({ frame::Kind::resourceRequest, id, { webkit_uri_scheme_request_get_uri (request) } });
}

void finishResource (const frame::Frame& f)
{
    const auto it = helper.pendingResources.find (f.id);
    if (it == helper.pendingResources.end())
        return;
    auto* request = it->second;
    helper.pendingResources.erase (it);

    // atoi turns a missing or non-numeric field into 0; only exactly 200 gets the text "OK", and
    // every other status, 500 included, is labelled "Not Found".
    const auto status = std::atoi (f.field (0).c_str());
    const auto& contentType = f.field (1);
    const auto& body = f.field (2);

    // The body is copied into the bytes object; this function's references to bytes, stream and
    // response are dropped after the request is finished.
    auto* bytes = g_bytes_new (body.data(), body.size());
    auto* stream = g_memory_input_stream_new_from_bytes (bytes);
    auto* response = webkit_uri_scheme_response_new (stream, static_cast<gint64> (body.size()));
    webkit_uri_scheme_response_set_status (response, static_cast<guint> (status),
                                           status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type (response, contentType.c_str());

    // Without the header too, fetch() sees no content type.
    auto* headers = soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append (headers, "Content-Type", contentType.c_str());
    // no-store keeps WebKit from reusing a reply, so each load of a resource asks the editor
    // again.
    soup_message_headers_append (headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers (response, headers); // takes the headers

    webkit_uri_scheme_request_finish_with_response (request, response);
    g_object_unref (response);
    g_object_unref (stream);
    g_bytes_unref (bytes);
    // Drops the reference taken in onSchemeRequest.
    g_object_unref (request);
}

//==============================================================================
gboolean onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    // New-window requests are refused here as well as in onCreate.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        webkit_policy_decision_ignore (decision);
        return TRUE;
    }
    // FALSE lets WebKit apply its default to response decisions and any other type.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;

    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION (decision);
    auto* action = webkit_navigation_policy_decision_get_navigation_action (navigation);
    auto* request = webkit_navigation_action_get_request (action);
    const char* uri = webkit_uri_request_get_uri (request);

    // Returning TRUE after taking a reference leaves the navigation waiting until the editor's
    // decision frame arrives.
    const auto id = helper.nextId++;
    g_object_ref (decision);
    helper.pendingDecisions[id] = decision;
    send ({ frame::Kind::navigation, id, { uri != nullptr ? uri : "" } });
    return TRUE;
}

void finishDecision (const frame::Frame& f)
{
    const auto it = helper.pendingDecisions.find (f.id);
    if (it == helper.pendingDecisions.end())
        return;
    auto* decision = it->second;
    helper.pendingDecisions.erase (it);
    // Only the exact text "allow" permits the navigation; an empty or missing field blocks it.
    if (f.field (0) == "allow")
        webkit_policy_decision_use (decision);
    else
        webkit_policy_decision_ignore (decision);
    g_object_unref (decision);
}

GtkWidget* onCreate (WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    return nullptr; // window.open never opens anything
}

void onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* value = webkit_javascript_result_get_js_value (result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (! jsc_value_is_string (value))
        return;
    auto* text = jsc_value_to_string (value);
    std::string message (text != nullptr ? text : "");
    g_free (text);
    // A message leaving less than 64 bytes of room under the frame limit is dropped silently
    // rather than sent.
    if (message.size() < frame::maxFrameBytes - 64)
        send ({ frame::Kind::message, 0, { std::move (message) } });
}

void onLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    // Reported at commit, when the new document has begun to arrive, not when it finishes loading.
    if (event == WEBKIT_LOAD_COMMITTED)
    {
        const char* uri = webkit_web_view_get_uri (view);
        send ({ frame::Kind::documentCommitted, 0, { uri != nullptr ? uri : "" } });
    }
}

/** The engine's own menu (Back, Forward, Stop, Reload, and Inspect with the developer extras):
    only a development page gets it. */
gboolean onContextMenu (WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    // Returning TRUE suppresses the menu.
    return helper.developerTools ? FALSE : TRUE;
}

/** The shipped face is laid out for its window and never zoomed: no touchpad pinch magnifies it and
    any zoom level goes back to 1 (WebKitGTK binds no zoom keys or Ctrl+wheel of its own). */
gboolean onViewEvent (GtkWidget*, GdkEvent* event, gpointer)
{
    // Only pinch gestures are swallowed; every other event returns FALSE and goes on to the view.
    return ! helper.developerTools && event->type == GDK_TOUCHPAD_PINCH ? TRUE : FALSE;
}

void onZoomChanged (WebKitWebView* view, GParamSpec*, gpointer)
{
    // Setting 1.0 raises the notification again, but the level is then 1.0, so it stops there.
    if (! helper.developerTools && webkit_web_view_get_zoom_level (view) != 1.0)
        webkit_web_view_set_zoom_level (view, 1.0);
}

/** The plug's window shows `colour` from the moment it maps, before GTK or WebKit draw anything. */
void paintBackdrop (GtkWidget* widget, const GdkRGBA& colour)
{
    // Applied at application priority so it wins over the theme's background.
    auto* css = gtk_css_provider_new();
    char* rgba = gdk_rgba_to_string (&colour);
    const auto rule = std::string ("* { background-color: ") + rgba + "; }";
    g_free (rgba);
    gtk_css_provider_load_from_data (css, rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider (gtk_widget_get_style_context (widget), GTK_STYLE_PROVIDER (css),
                                    GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref (css);

    // Realizing creates the GDK window now, so the background can be set before the widget is
    // shown.
    gtk_widget_realize (widget);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba (gtk_widget_get_window (widget), &colour);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void onWebProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason, gpointer)
{
    // Sent with id 0, like every failure frame.
    sendFailure ("The web view's page process stopped.");
}

//==============================================================================
void setup (const std::string& userScript, const std::string& background, const std::string& mode)
{
    // Only the first setup frame takes effect; later ones are ignored.
    if (helper.view != nullptr)
        return;

    helper.developerTools = mode == "developer";
    // An unparsable colour falls back to opaque black, and alpha is forced to 1 so a translucent
    // colour still paints opaque.
    GdkRGBA backdrop { 0.0, 0.0, 0.0, 1.0 };
    if (! gdk_rgba_parse (&backdrop, background.c_str()))
        backdrop = { 0.0, 0.0, 0.0, 1.0 };
    backdrop.alpha = 1.0;

    // An ephemeral context keeps no cookies, cache or storage on disk between runs.
    helper.context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_spell_checking_enabled (helper.context, FALSE);
    webkit_web_context_register_uri_scheme (helper.context, scheme, onSchemeRequest, nullptr, nullptr);
    auto* security = webkit_web_context_get_security_manager (helper.context);
    webkit_security_manager_register_uri_scheme_as_secure (security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled (security, scheme);

    helper.contentManager = webkit_user_content_manager_new();
    // The signal detail must match messageHandlerName, which is registered on the next line.
    g_signal_connect (helper.contentManager, "script-message-received::__JUCE__", G_CALLBACK (onScriptMessage), nullptr);
    webkit_user_content_manager_register_script_message_handler (helper.contentManager, messageHandlerName);
    // The script runs in the top frame only, at document start, before the page's own scripts.
    auto* script = webkit_user_script_new (userScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script (helper.contentManager, script);
    webkit_user_script_unref (script);

    helper.view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", helper.context,
                                                 "user-content-manager", helper.contentManager, nullptr));
    auto* settings = webkit_web_view_get_settings (helper.view);
    // Rendering is never hardware-accelerated.
    webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras (settings, helper.developerTools ? TRUE : FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically (settings, FALSE);
    webkit_web_view_set_background_color (helper.view, &backdrop);

    g_signal_connect (helper.view, "decide-policy", G_CALLBACK (onDecidePolicy), nullptr);
    g_signal_connect (helper.view, "create", G_CALLBACK (onCreate), nullptr);
    g_signal_connect (helper.view, "load-changed", G_CALLBACK (onLoadChanged), nullptr);
    g_signal_connect (helper.view, "web-process-terminated", G_CALLBACK (onWebProcessTerminated), nullptr);
    g_signal_connect (helper.view, "context-menu", G_CALLBACK (onContextMenu), nullptr);
    g_signal_connect (helper.view, "event", G_CALLBACK (onViewEvent), nullptr);
    g_signal_connect (helper.view, "notify::zoom-level", G_CALLBACK (onZoomChanged), nullptr);

    // Id 0 creates the plug unembedded; the editor embeds it by the window id sent below.
    helper.plug = gtk_plug_new (0);
    paintBackdrop (helper.plug, backdrop);
    gtk_container_add (GTK_CONTAINER (helper.plug), GTK_WIDGET (helper.view));
    gtk_widget_show_all (helper.plug);

    // The X window id goes to the editor as decimal text.
    const auto xid = static_cast<unsigned long> (gtk_plug_get_id (GTK_PLUG (helper.plug)));
    send ({ frame::Kind::window, 0, { std::to_string (xid) } });
}

void handle (const frame::Frame& f)
{
    // Kinds this program does not act on fall to the default case and are ignored.
    switch (f.kind)
    {
        case frame::Kind::setup:
            setup (f.field (0), f.field (1), f.field (2));
            break;
        // Load and evaluate frames that arrive before setup are ignored, as the view does not
        // exist yet.
        case frame::Kind::load:
            if (helper.view != nullptr)
                webkit_web_view_load_uri (helper.view, f.field (0).c_str());
            break;
        case frame::Kind::evaluate:
            if (helper.view != nullptr)
                webkit_web_view_evaluate_javascript (helper.view, f.field (0).data(), static_cast<gssize> (f.field (0).size()),
                                                     nullptr, nullptr, nullptr, nullptr, nullptr);
            break;
        case frame::Kind::resource:
            finishResource (f);
            break;
        case frame::Kind::decision:
            finishDecision (f);
            break;
        default:
            break;
    }
}

gboolean onSocket (gint fd, GIOCondition condition, gpointer)
{
    // One 64 KiB chunk at a time; a frame may span several reads, which the decoder joins.
    char buffer[65536];
    for (;;)
    {
        // Non-blocking reads drain everything available before any frame is handled.
        const auto n = ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT);
        if (n > 0)
        {
            helper.decoder.feed (buffer, static_cast<std::size_t> (n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        _exit (0); // end of file or error: the editor is gone; WebKit's own processes follow us
    }

    // Frames run in arrival order; a decoder failure ends the process with code 3.
    while (auto f = helper.decoder.next())
        handle (*f);
    if (helper.decoder.failed())
        _exit (3);

    // A hang-up or error is acted on only after the data already read has been handled.
    if ((condition & (G_IO_HUP | G_IO_ERR)) != 0)
        _exit (0);
    return G_SOURCE_CONTINUE;
}

// Returns -1 when no argument has the prefix, and 0 when its value is not a number.
int argumentValue (int argc, char** argv, const char* prefix)
{
    const auto length = std::strlen (prefix);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], prefix, length) == 0)
            return std::atoi (argv[i] + length);
    return -1;
}
} // namespace

int main (int argc, char** argv)
{
    // Exit codes: 2 without a socket, 1 without a display, 3 on a bad frame, 0 otherwise.
    helper.fd = argumentValue (argc, argv, "--socket-fd=");
    const auto parent = argumentValue (argc, argv, "--parent-pid=");
    if (helper.fd < 0)
        return 2;

    // Die with the host even if it is killed outright; the check closes the race with a parent that
    // died before the request took effect.
    prctl (PR_SET_PDEATHSIG, SIGKILL);
    // With no parent id given (0 or -1) the check is skipped.
    if (parent > 0 && getppid() != parent)
        return 0;

    // X11 only, because GtkPlug embedding works through X window ids.
    gdk_set_allowed_backends ("x11");
    if (! gtk_init_check (&argc, &argv))
    {
        sendFailure ("The web view needs an X11 display.");
        return 1;
    }

    // The socket is watched from the GTK main loop, so onSocket and every WebKit callback run on
    // this one thread.
    g_unix_fd_add (helper.fd, static_cast<GIOCondition> (G_IO_IN | G_IO_HUP | G_IO_ERR), onSocket, nullptr);
    gtk_main();
    return 0;
}
