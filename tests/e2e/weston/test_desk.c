/* A weston module for the end-to-end tests on Wayland: what a desktop session has and weston's
 * headless backend lacks.
 *
 * - A keyboard. Its keys go through the compositor to the window it focuses, with the
 *   compositor's keymap and modifier state, as a real keyboard's would.
 * - xdg-activation. Tokens are handed out (to the test, standing in for a launcher or a
 *   notification server, and to clients that ask) and every activate request is recorded with
 *   who issued its token. The shell already focuses each window it maps, so activation only
 *   records; the tests read which token raised which window.
 *
 * The test drives it over the Unix socket named by NURISOL_DESK_SOCKET, one command a
 * connection, one reply:
 *
 *   key CODE 1|0   press or release the evdev key CODE            -> "ok"
 *   token          a new token issued to the test                  -> the token
 *   windows        a line a mapped window: "activated focused WIDTHxHEIGHT@X,Y pid app_id
 *                  title" (tab-separated; the window's own frame on the screen, shadows left
 *                  out; pid is its client's)
 *   activations    a line an activate request: "token issuer title" (tab-separated; issuer is
 *                  "test", "client" or "unknown")
 *
 * Builds against libweston 10 (Debian 12) and 14 (Debian 13).
 */
#define _GNU_SOURCE /* accept4 */
#include <errno.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <libweston/libweston.h>
#if __has_include(<libweston/desktop.h>)
#include <libweston/desktop.h> /* weston 11 and later */
#else
#include <libweston-desktop/libweston-desktop.h>
#endif
#include <wayland-server.h>

#include "xdg-activation-v1-server-protocol.h"

/* Exported by libweston for its backends, but declared only in headers it does not install;
 * the same from weston 10 to 14. */
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *ec,
		      const char *seat_name);
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);
void weston_seat_release(struct weston_seat *seat);
void notify_key(struct weston_seat *seat, const struct timespec *time, uint32_t key,
		enum wl_keyboard_key_state state, enum weston_key_state_update update_state);

int wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[]);

enum { MAX_TOKENS = 256, TOKEN_LEN = 32, LOG_SIZE = 16384, REPLY_SIZE = 32768 };

struct desk {
	struct weston_compositor *compositor;
	struct weston_seat seat;
	char socket_path[108];
	int listen_fd;
	struct wl_event_source *listen_source;
	struct wl_global *activation_global;
	struct wl_listener destroy_listener;

	unsigned issued_count;
	char issued[MAX_TOKENS][TOKEN_LEN];
	const char *issuer[MAX_TOKENS];

	char activations[LOG_SIZE];
	size_t activations_len;
};

struct token_request {
	struct desk *desk;
	bool committed;
};

static const char *
issue_token(struct desk *desk, const char *issuer)
{
	unsigned n = desk->issued_count % MAX_TOKENS;

	snprintf(desk->issued[n], TOKEN_LEN, "desk-%s-%u", issuer, desk->issued_count + 1);
	desk->issuer[n] = issuer;
	desk->issued_count++;
	return desk->issued[n];
}

static const char *
issuer_of(struct desk *desk, const char *token)
{
	unsigned kept = desk->issued_count < MAX_TOKENS ? desk->issued_count : MAX_TOKENS;

	for (unsigned i = 0; i < kept; i++)
		if (strcmp(desk->issued[i], token) == 0)
			return desk->issuer[i];
	return "unknown";
}

/* Tabs and newlines would break the line format: a window's title becomes one field. */
static void
copy_field(char *out, size_t size, const char *text)
{
	size_t i = 0;

	for (; text && text[i] && i + 1 < size; i++)
		out[i] = (text[i] == '\t' || text[i] == '\n') ? ' ' : text[i];
	out[i] = '\0';
}

static struct weston_desktop_surface *
desktop_surface_of(struct weston_surface *surface)
{
	if (!surface)
		return NULL;
	surface = weston_surface_get_main_surface(surface);
	if (!weston_surface_is_desktop_surface(surface))
		return NULL;
	return weston_surface_get_desktop_surface(surface);
}

/* --- xdg-activation --------------------------------------------------------------------- */

static void
token_set_serial(struct wl_client *client, struct wl_resource *resource, uint32_t serial,
		 struct wl_resource *seat)
{
}

static void
token_set_app_id(struct wl_client *client, struct wl_resource *resource, const char *app_id)
{
}

static void
token_set_surface(struct wl_client *client, struct wl_resource *resource,
		  struct wl_resource *surface)
{
}

static void
token_commit(struct wl_client *client, struct wl_resource *resource)
{
	struct token_request *request = wl_resource_get_user_data(resource);

	if (request->committed) {
		wl_resource_post_error(resource, XDG_ACTIVATION_TOKEN_V1_ERROR_ALREADY_USED,
				       "token already committed");
		return;
	}
	request->committed = true;
	xdg_activation_token_v1_send_done(resource, issue_token(request->desk, "client"));
}

static void
token_destroy(struct wl_client *client, struct wl_resource *resource)
{
	wl_resource_destroy(resource);
}

static const struct xdg_activation_token_v1_interface token_implementation = {
	.set_serial = token_set_serial,
	.set_app_id = token_set_app_id,
	.set_surface = token_set_surface,
	.commit = token_commit,
	.destroy = token_destroy,
};

static void
token_resource_gone(struct wl_resource *resource)
{
	free(wl_resource_get_user_data(resource));
}

static void
activation_destroy(struct wl_client *client, struct wl_resource *resource)
{
	wl_resource_destroy(resource);
}

static void
activation_get_token(struct wl_client *client, struct wl_resource *resource, uint32_t id)
{
	struct token_request *request = calloc(1, sizeof *request);
	struct wl_resource *token;

	if (!request) {
		wl_client_post_no_memory(client);
		return;
	}
	request->desk = wl_resource_get_user_data(resource);
	token = wl_resource_create(client, &xdg_activation_token_v1_interface,
				   wl_resource_get_version(resource), id);
	if (!token) {
		free(request);
		wl_client_post_no_memory(client);
		return;
	}
	wl_resource_set_implementation(token, &token_implementation, request, token_resource_gone);
}

static void
activation_activate(struct wl_client *client, struct wl_resource *resource, const char *token,
		    struct wl_resource *surface_resource)
{
	struct desk *desk = wl_resource_get_user_data(resource);
	struct weston_surface *surface = wl_resource_get_user_data(surface_resource);
	struct weston_desktop_surface *window = desktop_surface_of(surface);
	char token_field[128], title[256];
	int written;

	copy_field(token_field, sizeof token_field, token);
	copy_field(title, sizeof title, window ? weston_desktop_surface_get_title(window) : "");
	written = snprintf(desk->activations + desk->activations_len,
			   LOG_SIZE - desk->activations_len, "%s\t%s\t%s\n", token_field,
			   issuer_of(desk, token), title);
	if (written > 0 && (size_t)written < LOG_SIZE - desk->activations_len)
		desk->activations_len += written;
}

static const struct xdg_activation_v1_interface activation_implementation = {
	.destroy = activation_destroy,
	.get_activation_token = activation_get_token,
	.activate = activation_activate,
};

static void
bind_activation(struct wl_client *client, void *data, uint32_t version, uint32_t id)
{
	struct wl_resource *resource =
		wl_resource_create(client, &xdg_activation_v1_interface, version, id);

	if (!resource) {
		wl_client_post_no_memory(client);
		return;
	}
	wl_resource_set_implementation(resource, &activation_implementation, data, NULL);
}

/* --- the test's commands ---------------------------------------------------------------- */

static void
list_windows(struct desk *desk, char *reply, size_t size)
{
	struct weston_keyboard *keyboard = weston_seat_get_keyboard(&desk->seat);
	struct weston_surface *focus =
		keyboard && keyboard->focus ? weston_surface_get_main_surface(keyboard->focus) : NULL;
	struct weston_view *view;
	size_t used = 0;

	reply[0] = '\0';
	wl_list_for_each(view, &desk->compositor->view_list, link) {
		struct weston_desktop_surface *window = desktop_surface_of(view->surface);
		struct weston_geometry geometry;
		char app_id[128], title[256];
		pid_t pid = 0;
		int written;

		if (!window || view->surface != weston_surface_get_main_surface(view->surface) ||
		    !weston_surface_is_mapped(view->surface))
			continue;
		geometry = weston_desktop_surface_get_geometry(window);
		copy_field(app_id, sizeof app_id, weston_desktop_surface_get_app_id(window));
		copy_field(title, sizeof title, weston_desktop_surface_get_title(window));
		wl_client_get_credentials(wl_resource_get_client(view->surface->resource), &pid,
					  NULL, NULL);
		/* The view's box holds the client's shadows too: the window starts inside it. */
		written = snprintf(reply + used, size - used,
				   "%d\t%d\t%dx%d@%d,%d\t%d\t%s\t%s\n",
				   weston_desktop_surface_get_activated(window) ? 1 : 0,
				   view->surface == focus ? 1 : 0, geometry.width, geometry.height,
				   view->transform.boundingbox.extents.x1 + geometry.x,
				   view->transform.boundingbox.extents.y1 + geometry.y, (int)pid, app_id,
				   title);
		if (written < 0 || (size_t)written >= size - used)
			break;
		used += written;
	}
}

static void
run_command(struct desk *desk, const char *command, char *reply, size_t size)
{
	unsigned code, pressed;

	if (sscanf(command, "key %u %u", &code, &pressed) == 2) {
		struct timespec now;

		weston_compositor_get_time(&now);
		notify_key(&desk->seat, &now, code,
			   pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED,
			   STATE_UPDATE_AUTOMATIC);
		snprintf(reply, size, "ok\n");
	} else if (strcmp(command, "token") == 0) {
		snprintf(reply, size, "%s\n", issue_token(desk, "test"));
	} else if (strcmp(command, "windows") == 0) {
		list_windows(desk, reply, size);
	} else if (strcmp(command, "activations") == 0) {
		snprintf(reply, size, "%.*s", (int)desk->activations_len, desk->activations);
	} else {
		snprintf(reply, size, "error: unknown command\n");
	}
}

static void
write_all(int fd, const char *text, size_t len)
{
	while (len > 0) {
		ssize_t n = write(fd, text, len);

		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return;
		text += n;
		len -= (size_t)n;
	}
}

/* The test writes its whole command at once: a short timeout keeps a stuck client from
 * stalling the compositor. */
static int
on_control_connection(int fd, uint32_t mask, void *data)
{
	static char reply[REPLY_SIZE];
	struct desk *desk = data;
	struct timeval timeout = { .tv_sec = 2 };
	char command[256];
	size_t len = 0;
	int client = accept4(fd, NULL, NULL, SOCK_CLOEXEC);

	if (client < 0)
		return 0;
	setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
	while (len + 1 < sizeof command) {
		ssize_t n = read(client, command + len, sizeof command - 1 - len);

		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		len += (size_t)n;
		if (memchr(command, '\n', len))
			break;
	}
	command[len] = '\0';
	command[strcspn(command, "\n")] = '\0';
	run_command(desk, command, reply, sizeof reply);
	write_all(client, reply, strlen(reply));
	close(client);
	return 0;
}

static int
listen_on(const char *path)
{
	struct sockaddr_un address = { .sun_family = AF_UNIX };
	int fd;

	if (strlen(path) >= sizeof address.sun_path)
		return -1;
	strcpy(address.sun_path, path);
	fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return -1;
	unlink(path);
	if (bind(fd, (struct sockaddr *)&address, sizeof address) < 0 || listen(fd, 8) < 0) {
		close(fd);
		return -1;
	}
	return fd;
}

static void
desk_destroy(struct wl_listener *listener, void *data)
{
	struct desk *desk = wl_container_of(listener, desk, destroy_listener);

	wl_list_remove(&desk->destroy_listener.link);
	wl_event_source_remove(desk->listen_source);
	close(desk->listen_fd);
	unlink(desk->socket_path);
	wl_global_destroy(desk->activation_global);
	weston_seat_release(&desk->seat);
	free(desk);
}

WL_EXPORT int
wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[])
{
	const char *path = getenv("NURISOL_DESK_SOCKET");
	struct desk *desk;

	if (!path || !*path) {
		weston_log("test desk: NURISOL_DESK_SOCKET names no socket\n");
		return -1;
	}
	desk = calloc(1, sizeof *desk);
	if (!desk)
		return -1;
	desk->compositor = compositor;
	snprintf(desk->socket_path, sizeof desk->socket_path, "%s", path);
	desk->listen_fd = listen_on(path);
	if (desk->listen_fd < 0) {
		weston_log("test desk: cannot listen on %s: %s\n", path, strerror(errno));
		free(desk);
		return -1;
	}
	desk->activation_global = wl_global_create(compositor->wl_display,
						   &xdg_activation_v1_interface, 1, desk,
						   bind_activation);
	weston_seat_init(&desk->seat, compositor, "test-keyboard");
	if (!desk->activation_global || weston_seat_init_keyboard(&desk->seat, NULL) < 0) {
		weston_log("test desk: no keyboard or no activation\n");
		return -1;
	}
	desk->listen_source = wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display),
						   desk->listen_fd, WL_EVENT_READABLE,
						   on_control_connection, desk);
	desk->destroy_listener.notify = desk_destroy;
	wl_signal_add(&compositor->destroy_signal, &desk->destroy_listener);
	weston_log("test desk: keyboard and xdg-activation ready, commands on %s\n", path);
	return 0;
}
