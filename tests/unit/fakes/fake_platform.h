// In-memory stand-ins for the platform, for driving the components and AppDel without a
// display: one header per facility, and the whole platform made of them.
#pragma once

#include "fakes/fake_account_sessions.h"
#include "fakes/fake_cookies.h"
#include "fakes/fake_defaults.h"
#include "fakes/fake_desktop_quiet.h"
#include "fakes/fake_dock.h"
#include "fakes/fake_engine.h"
#include "fakes/fake_http.h"
#include "fakes/fake_menus.h"
#include "fakes/fake_notifications.h"
#include "fakes/fake_queue.h"
#include "fakes/fake_shell.h"
#include "fakes/fake_threads.h"
#include "fakes/fake_tray.h"
#include "fakes/fake_workspace.h"
#include "platform/platform.h"

namespace nurisol::fakes {

// A complete fake platform; the thread that makes it is its main thread.
struct FakePlatform {
  FakeQueue queue;  // first: the main-thread fakes check against it
  FakeShell shell{queue};
  FakeDefaults defaults;
  FakeAccountSessions sessions{queue};
  FakeCookies& cookies = sessions.store("1");  // the first account's
  FakeNotifications notifications{queue};
  FakeDock dock{queue};
  FakeTray tray{queue};
  FakeHttp http{queue};
  FakeThreads threads{queue};
  FakeMenus menus{queue};
  FakeWorkspace workspace{queue};
  FakeEngine engine{queue};
  FakeMemoryMonitor memory{queue};
  FakeDesktopQuiet desktopQuiet{queue};
  Platform platform{shell, queue,   defaults, sessions,  notifications, dock,   tray,
                    http,  threads, menus,    workspace, engine,        memory, desktopQuiet};
};

}  // namespace nurisol::fakes
