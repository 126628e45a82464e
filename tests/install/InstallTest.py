#!/usr/bin/env python3
"""Varnoke installed like a desktop program, end to end.

    InstallTest.py tree  BUILD SOURCE SCRATCH   install, check, run, uninstall
    InstallTest.py deb   BUILD SOURCE SCRATCH   build the package, list it

`tree` installs the build tree into a scratch prefix and checks every
installed file against the expected list, the desktop's checkers and each
program's command line. Then, on a private session bus that reads the
prefix's service files, it opens a feed: address with xdg-open (Varnoke is
started by it), opens an OPML list with xdg-open (handed to the running
copy), quits Varnoke over the bus and reads the subscriptions back. Last it
uninstalls and checks that only the user's files are left.
`deb` builds the Debian package and checks that it holds the same files.
"""

import contextlib
import http.server
import os
import pathlib
import shutil
import subprocess
import sys
import threading
import time

PROGRAMS = ["varnoke", "varnoke-feeddump", "drovik", "quenlo", "tarvish", "saffrel"]
# Columns: bus name, program.
BUS_PROGRAMS = [("org.varnoke.Rssv", "varnoke"), ("org.varnoke.Drvk", "drovik"), ("org.varnoke.Qnlo", "quenlo"),
                ("org.varnoke.Trvs", "tarvish"), ("org.varnoke.Sfrl", "saffrel")]
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
WAIT_SECONDS = 20


def fail(message):
    print("FAILED: " + message, flush=True)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def wait_for(condition, what, seconds=WAIT_SECONDS):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def expected_files(source):
    """Every file an install must hold, relative to the prefix."""
    files = {"bin/" + program for program in PROGRAMS}
    files |= {"share/man/man1/%s.1" % program for program in PROGRAMS}
    files |= {"share/dbus-1/services/%s.service" % name for name, _ in BUS_PROGRAMS}
    files |= {"share/icons/hicolor/%dx%d/apps/varnoke.png" % (size, size) for size in ICON_SIZES}
    files |= {"share/icons/hicolor/scalable/apps/varnoke.svg", "share/applications/varnoke.desktop",
              "share/metainfo/org.varnoke.Varnoke.metainfo.xml", "share/varnoke/Preset.site"}
    resources = source / "resources" / "share"
    files |= {"share/varnoke/" + str(path.relative_to(resources)) for path in resources.rglob("*") if path.is_file()}
    return files


def files_under(root):
    return {str(path.relative_to(root)) for path in root.rglob("*") if path.is_file() or path.is_symlink()}


def compare_file_sets(found, expected, where):
    missing = sorted(expected - found)
    extra = sorted(found - expected)
    check(not missing and not extra, "%s: missing %s, unexpected %s" % (where, missing[:10], extra[:10]))


# ---- The installed tree ----

def check_desktop_files(prefix):
    desktop = prefix / "share/applications/varnoke.desktop"
    result = run(["desktop-file-validate", str(desktop)])
    check(result.returncode == 0 and not result.stdout.strip(), "desktop-file-validate: " + result.stdout)
    text = desktop.read_text()
    check("Exec=%s/bin/varnoke %%U\n" % prefix in text, "the desktop entry runs the installed varnoke:\n" + text)
    for media in ["x-scheme-handler/feed", "x-scheme-handler/feeds", "application/rss+xml", "application/atom+xml",
                  "text/x-opml"]:
        check(media + ";" in text, "the desktop entry opens " + media)
    metainfo = prefix / "share/metainfo/org.varnoke.Varnoke.metainfo.xml"
    result = run(["appstreamcli", "validate", "--no-net", str(metainfo)])
    check(result.returncode == 0, "appstreamcli validate: " + result.stdout + result.stderr)
    for name, program in BUS_PROGRAMS:
        service = (prefix / "share/dbus-1/services" / (name + ".service")).read_text()
        check(service == "[D-BUS Service]\nName=%s\nExec=%s/bin/%s\n" % (name, prefix, program),
              "service file of %s:\n%s" % (name, service))
    for size in ICON_SIZES:
        png = (prefix / ("share/icons/hicolor/%dx%d/apps/varnoke.png" % (size, size))).read_bytes()
        width, height = int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")
        check(png.startswith(b"\x89PNG") and (width, height) == (size, size), "icon %d is %dx%d" % (size, width, height))


def check_manual_pages(prefix):
    for program in PROGRAMS:
        page = prefix / "share/man/man1" / (program + ".1")
        result = run(["groff", "-man", "-ww", "-z", str(page)])
        check(result.returncode == 0 and not result.stderr, "manual page %s: %s" % (program, result.stderr))
        text = page.read_text()
        check("@" not in text.split("\n", 1)[0], "manual page %s has its version filled in" % program)
        # Every option the program lists in --help is in its manual page.
        usage = run([str(prefix / "bin" / program), "--help"]).stdout
        for word in usage.split():
            if word.startswith("--"):
                check(word.replace("-", "\\-") in text, "manual page %s describes %s" % (program, word))


def check_command_lines(prefix, version):
    for program in PROGRAMS:
        path = str(prefix / "bin" / program)
        result = run([path, "--help"])
        check(result.returncode == 0 and result.stdout.startswith("usage: " + program + " "),
              "%s --help: %d %s" % (program, result.returncode, result.stdout + result.stderr))
        result = run([path, "--version"])
        check(result.returncode == 0 and result.stdout == "%s %s\n" % (program, version),
              "%s --version: %r" % (program, result.stdout))
        result = run([path, "--no-such-option"])
        lines = result.stderr.splitlines()
        check(result.returncode == 2 and len(lines) == 1 and "--no-such-option" in lines[0] and not result.stdout,
              "%s refuses an unknown option: %d %r" % (program, result.returncode, result.stderr))


# ---- The desktop session ----

FEED = ("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>%s</title><link>http://127.0.0.1/</link>"
        "<item><title>First of %s</title><guid>%s-1</guid></item></channel></rss>")


class FeedSite(http.server.BaseHTTPRequestHandler):
    asked = []

    def do_GET(self):
        FeedSite.asked.append(self.path)
        name = {"/browser.xml": "Browser Channel", "/listed.xml": "Listed Channel"}.get(self.path)
        if name is None:
            self.send_error(404)
            return
        body = (FEED % (name, name, name)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/rss+xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *arguments):
        pass


def name_owner_pid(name):
    result = run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                  "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", name])
    if result.returncode != 0:
        return 0
    return int(result.stdout.strip("()\n, ").split()[-1])


def send_quit():
    return run(["gdbus", "call", "--session", "--dest", "org.varnoke.Rssv", "--object-path", "/org/varnoke/Events",
                "--method", "org.varnoke.Events.Send", "aevt", "quit", "[]"])


def run_session(prefix, scratch):
    """Runs under dbus-run-session, in the environment the tree step made."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), FeedSite)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    site = "127.0.0.1:%d" % server.server_address[1]

    opml = scratch / "My Lists" / "list.opml"
    opml.parent.mkdir()
    opml.write_text("<?xml version=\"1.0\"?>\n<opml version=\"1.0\"><head><title>Mine</title></head><body>"
                    "<outline text=\"Listed\" type=\"rss\" xmlUrl=\"http://%s/listed.xml\"/></body></opml>\n" % site)
    check(run(["xdg-mime", "query", "default", "x-scheme-handler/feed"]).stdout.strip() == "varnoke.desktop",
          "feed: addresses open in Varnoke")
    filetype = run(["xdg-mime", "query", "filetype", str(opml)]).stdout.strip()
    check(run(["xdg-mime", "query", "default", filetype]).stdout.strip() == "varnoke.desktop",
          "%s files open in Varnoke" % filetype)

    # Not running yet: xdg-open starts Varnoke, which subscribes.
    log_path = scratch / "varnoke.log"
    with open(log_path, "w") as log:
        started = subprocess.Popen(["xdg-open", "feed://%s/browser.xml" % site], stdout=log, stderr=subprocess.STDOUT)
    log_text = lambda: log_path.read_text(errors="replace")
    wait_for(lambda: "/browser.xml" in FeedSite.asked, "Varnoke to fetch the feed the browser handed it")
    wait_for(lambda: name_owner_pid("org.varnoke.Rssv") != 0, "Varnoke to own its name")
    varnoke = name_owner_pid("org.varnoke.Rssv")
    check(os.readlink("/proc/%d/exe" % varnoke) == str(prefix / "bin/varnoke"), "the installed Varnoke runs")

    # The agents are started by the bus, from the prefix's service files.
    for name, program in BUS_PROGRAMS[1:]:
        wait_for(lambda: name_owner_pid(name) != 0, program + " to be started")
        pid = name_owner_pid(name)
        check(os.readlink("/proc/%d/exe" % pid) == str(prefix / "bin" / program), program + " is the installed one")
        check("asked the bus to start " + name in log_text(), program + " was started by the bus:\n" + log_text())

    # Running: a second Varnoke hands the list over and ends.
    handed = run(["xdg-open", str(opml)], timeout=WAIT_SECONDS)
    check(handed.returncode == 0, "xdg-open of the list: " + handed.stdout + handed.stderr)
    check(started.poll() is None, "the first Varnoke still runs")
    check(name_owner_pid("org.varnoke.Rssv") == varnoke, "no second copy took over")

    check(send_quit().returncode == 0, "quit over the bus")
    try:
        started.wait(WAIT_SECONDS)
    except subprocess.TimeoutExpired:
        fail("Varnoke did not quit:\n" + log_text())
    for name, program in BUS_PROGRAMS[1:]:
        wait_for(lambda: name_owner_pid(name) == 0, program + " to quit with Varnoke")

    exported = scratch / "exported.opml"
    result = run([str(prefix / "bin/varnoke"), "--export", str(exported)])
    check(result.returncode == 0, "varnoke --export: " + result.stdout + result.stderr)
    text = exported.read_text()
    for address in ["http://%s/browser.xml" % site, "http://%s/listed.xml" % site]:
        check(address in text, "%s is subscribed:\n%s\n%s" % (address, text, log_text()))
    server.shutdown()


def session_environment(prefix, scratch):
    home = scratch / "home"
    runtime = scratch / "runtime"
    for folder in (home, runtime):
        folder.mkdir(mode=0o700)
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith(("XDG_", "DBUS_", "VARNOKE_", "KDE_", "GNOME_", "DESKTOP_SESSION"))}
    environment.update({
        "HOME": str(home),
        "XDG_CONFIG_HOME": str(home / ".config"),
        "XDG_DATA_HOME": str(home / ".local/share"),
        "XDG_CACHE_HOME": str(home / ".cache"),
        "XDG_RUNTIME_DIR": str(runtime),
        "XDG_DATA_DIRS": "%s/share:/usr/local/share:/usr/share" % prefix,
        "QT_QPA_PLATFORM": "offscreen",
        "VARNOKE_WEBVIEW": "off",
        "PATH": "%s/bin:%s" % (prefix, os.environ.get("PATH", "/usr/bin:/bin")),
    })
    # xdg-open hands addresses to the desktop's handlers only where a display
    # is; the programs draw offscreen and never open this one.
    environment.pop("DISPLAY", None)
    environment["WAYLAND_DISPLAY"] = "varnoke-install-test-none"
    environment.pop("BROWSER", None)
    return environment


# ---- The steps ----

@contextlib.contextmanager
def kept_manifest(build):
    """Both cmake --install and cpack write the build's install_manifest.txt;
    the one of the user's own install is put back, or `make uninstall` would
    remove the test's files instead of the user's."""
    manifest = build / "install_manifest.txt"
    kept = manifest.read_bytes() if manifest.exists() else None
    try:
        yield manifest
    finally:
        if kept is None:
            manifest.unlink(missing_ok=True)
        else:
            manifest.write_bytes(kept)


def fresh_folder(path):
    shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True)
    return path


def read_version(build):
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith("CMAKE_PROJECT_VERSION:"):
            return line.split("=", 1)[1]
    fail("no version in the build's cache")


def test_tree(build, source, scratch):
    prefix = scratch / "prefix"
    started = time.monotonic()
    with kept_manifest(build) as manifest:
        result = run(["cmake", "--install", str(build), "--prefix", str(prefix)])
        check(result.returncode == 0, "cmake --install: " + result.stdout + result.stderr)
        shutil.copy(manifest, scratch / "install_manifest.txt")
    print("installed in %.1f s" % (time.monotonic() - started), flush=True)

    compare_file_sets(files_under(prefix), expected_files(source), "the installed tree")
    check_desktop_files(prefix)
    check_manual_pages(prefix)
    check_command_lines(prefix, read_version(build))

    # The desktop's caches, as a package's triggers make them.
    result = run(["update-desktop-database", str(prefix / "share/applications")])
    check(result.returncode == 0, "update-desktop-database: " + result.stderr)
    environment = session_environment(prefix, scratch)
    session = subprocess.run(["dbus-run-session", "--", sys.executable, __file__, "session", str(prefix),
                              str(scratch)], env=environment, timeout=120)
    check(session.returncode == 0, "the desktop session")

    # Uninstalling leaves nothing of the install; the caches go as a
    # package's triggers would rebuild them without it.
    (prefix / "share/applications/mimeinfo.cache").unlink()
    result = run(["cmake", "-DMANIFEST=%s" % (scratch / "install_manifest.txt"), "-P",
                  str(source / "packaging/Uninstall.cmake")])
    check(result.returncode == 0, "uninstall: " + result.stdout + result.stderr)
    compare_file_sets(files_under(prefix), set(), "the prefix after uninstalling")
    check(not (prefix / "share/varnoke").exists(), "the resource folder goes")
    check((scratch / "home/.config/varnoke/Varnoke.site").is_file(), "the user's subscriptions stay")


def test_deb(build, source, scratch):
    started = time.monotonic()
    with kept_manifest(build):
        result = run(["cpack", "-G", "DEB", "--config", str(build / "CPackConfig.cmake"), "-B", str(scratch)])
    check(result.returncode == 0, "cpack: " + result.stdout + result.stderr)
    print("packaged in %.1f s" % (time.monotonic() - started), flush=True)
    packages = list(scratch.glob("varnoke_*.deb"))
    check(len(packages) == 1, "one package: %s" % packages)
    listing = run(["dpkg", "-c", str(packages[0])]).stdout.splitlines()
    # "-rwxr-xr-x root/root 123 2024-01-01 00:00 ./usr/bin/varnoke"
    found = {line.split(None, 5)[5][len("./usr/"):] for line in listing if not line.startswith("d")}
    compare_file_sets(found, expected_files(source), "dpkg -c")
    fields = run(["dpkg-deb", "--field", str(packages[0])]).stdout
    for field in ["Package: varnoke", "Section: net", "Maintainer: ", "Depends: libqt6core6", "Description: "]:
        check(field in fields, "the package's %s field:\n%s" % (field, fields))


def main():
    step = sys.argv[1]
    if step == "session":
        run_session(pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]))
        return
    build, source, scratch = (pathlib.Path(argument).resolve() for argument in sys.argv[2:5])
    scratch = fresh_folder(scratch)
    {"tree": test_tree, "deb": test_deb}[step](build, source, scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    print("ok", flush=True)


if __name__ == "__main__":
    main()
