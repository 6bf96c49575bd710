#!/usr/bin/env python3
"""Runs a test program beside real container engines of its own, in private namespaces.

    python3 -m privdesk.engines -- PROGRAM [ARGS...]      (tests/support on PYTHONPATH)

Outside, it re-runs itself in new pid, network and mount namespaces (privdesk.namespaces) and
removes its working folder afterwards. Inside, with a tmpfs of its own on /run and an overlay on
/etc (so the test user and the sockets exist only there):

  - a private rootful dockerd (--iptables=false, its own data and exec root) on the standard
    socket /run/docker.sock (which /var/run/docker.sock names);
  - a test user made with useradd, and rootless Podman of that user (runc), its API service on
    $XDG_RUNTIME_DIR/podman/podman.sock;
  - a busybox image, local/bb:1, imported into both from a tarball made here.

PROGRAM then runs as root with these in its environment:

  TARNWICK_TEST_DOCKER_CLI     a command that runs the private dockerd's client
  TARNWICK_TEST_PODMAN_CLI     a command that runs podman as the test user
  TARNWICK_TEST_AS_USER        a command that runs its arguments as the test user, with its HOME and
                               XDG_RUNTIME_DIR
  TARNWICK_TEST_PODMAN_RUNTIME the test user's XDG_RUNTIME_DIR
  TARNWICK_TEST_IMAGE          the image's name
  TARNWICK_TEST_DOCKER_UNAVAILABLE, TARNWICK_TEST_PODMAN_UNAVAILABLE
                               set, to the reason, for an engine that could not start; its cases skip

When neither engine starts, the reasons are printed and the exit status is 77 (CTest's skip code);
otherwise it is PROGRAM's. Everything started here ends with the namespace; containers, the
services and the daemon are stopped first so their storage can be removed.
"""

import http.client
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time

from privdesk import namespaces
from privdesk.child import INHERIT, Child, run

SKIP = 77
IMAGE = "local/bb:1"
USER = "tarnwick-ctest"
DOCKER_SOCKET = "/run/docker.sock"
DOCKER_CLIENT = "/usr/bin/docker"  # Debian's; another, newer client may come first on PATH


def log(*parts):
    print("privdesk.engines:", *parts, flush=True)


class UnixHTTPConnection(http.client.HTTPConnection):
    def __init__(self, path, timeout):
        super().__init__("localhost", timeout=timeout)
        self.path = path

    def connect(self):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(self.timeout)
        self.sock.connect(self.path)


def answers(path, url):
    try:
        connection = UnixHTTPConnection(path, 1.0)
        connection.request("GET", url)
        return connection.getresponse().status == 200
    except OSError:
        return False


def wait_until(test, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if test():
            return True
        time.sleep(0.05)
    return False


def write_script(path, text):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + text)
    os.chmod(path, 0o755)


def make_image_tarball(work):
    root = os.path.join(work, "image")
    for folder in ("bin", "www", "etc", "tmp"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    shutil.copy("/bin/busybox", os.path.join(root, "bin", "busybox"))
    for applet in ("httpd", "sh", "sleep"):
        os.symlink("busybox", os.path.join(root, "bin", applet))
    with open(os.path.join(root, "etc", "passwd"), "w") as f:
        f.write("root:x:0:0:root:/:/bin/sh\n")
    with open(os.path.join(root, "etc", "group"), "w") as f:
        f.write("root:x:0:\n")
    with open(os.path.join(root, "www", "index.html"), "w") as f:
        f.write("hi\n")
    tarball = os.path.join(work, "bb.tar")
    run(["tar", "-C", root, "-cf", tarball, "."], timeout=60, check=True)
    os.chmod(tarball, 0o644)
    return tarball


def private_run_and_etc(work):
    """A tmpfs on /run, so no engine of the machine is reachable at the standard sockets, and an overlay
    on /etc, so the test user exists only here."""
    run(["mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", "/run"], timeout=20, check=True)
    upper, scratch = os.path.join(work, "etc-upper"), os.path.join(work, "etc-work")
    os.makedirs(upper)
    os.makedirs(scratch)
    run(["mount", "-t", "overlay", "overlay", "-o", "lowerdir=/etc,upperdir=%s,workdir=%s" % (upper, scratch), "/etc"],
        timeout=20, check=True)


def start_docker(work, tarball, env):
    """The private dockerd, or the reason it cannot run here."""
    if not shutil.which("dockerd") or not os.path.exists(DOCKER_CLIENT):
        return None, "dockerd or %s is not installed (Debian package docker.io)" % DOCKER_CLIENT
    data = os.path.join(work, "docker-data")
    os.makedirs(data)
    daemon = Child(["dockerd", "--iptables=false", "-H", "unix://" + DOCKER_SOCKET, "--data-root", data,
                    "--exec-root", "/run/docker-exec", "--pidfile", "/run/docker-private.pid"],
                   stdout=os.path.join(work, "dockerd.log"), stderr="stdout", name="dockerd")
    if not wait_until(lambda: answers(DOCKER_SOCKET, "/_ping") or not daemon.running(), 30) or not daemon.running():
        tail = daemon.lines()[-3:]
        daemon.stop()
        return None, "dockerd did not start: %s" % " / ".join(tail)
    cli = os.path.join(work, "bin", "docker-private")
    write_script(cli, 'DOCKER_HOST=unix://%s exec %s "$@"\n' % (DOCKER_SOCKET, DOCKER_CLIENT))
    imported = run([cli, "import", tarball, IMAGE], timeout=120, capture_output=True, text=True)
    if imported.returncode != 0:
        daemon.stop()
        return None, "docker import failed: %s" % imported.stderr.strip()
    env["TARNWICK_TEST_DOCKER_CLI"] = cli
    return daemon, None


def start_podman(work, tarball, env):
    """Rootless Podman of a new test user with its API service, or the reason it cannot run here."""
    for tool in ("podman", "runc", "newuidmap", "useradd", "setpriv", "slirp4netns"):
        if not shutil.which(tool):
            return None, "%s is not installed (packages podman, runc, uidmap, slirp4netns)" % tool
    home = os.path.join(work, "home")
    made = run(["useradd", "-m", "-d", home, "-s", "/bin/sh", USER], timeout=30, capture_output=True, text=True)
    if made.returncode != 0:
        return None, "useradd failed: %s" % made.stderr.strip()
    uid, gid = int(run(["id", "-u", USER], timeout=10, capture_output=True, text=True).stdout), \
        int(run(["id", "-g", USER], timeout=10, capture_output=True, text=True).stdout)
    runtime = os.path.join("/run/user", str(uid))
    os.makedirs(runtime)
    os.chown(runtime, uid, gid)
    os.chmod(runtime, 0o700)
    bindir = os.path.join(work, "bin")
    as_user = os.path.join(bindir, "as-test-user")
    write_script(as_user, 'exec setpriv --reuid=%d --regid=%d --init-groups env HOME=%s XDG_RUNTIME_DIR=%s '
                          'USER=%s LOGNAME=%s "$@"\n' % (uid, gid, home, runtime, USER, USER))
    cli = os.path.join(bindir, "podman-test-user")
    write_script(cli, 'cd /\nexec %s podman --runtime runc "$@"\n' % as_user)
    imported = run([cli, "import", tarball, IMAGE], timeout=180, capture_output=True, text=True)
    if imported.returncode != 0:
        return None, "podman import failed: %s" % imported.stderr.strip()
    os.makedirs(os.path.join(runtime, "podman"), exist_ok=True)
    os.chown(os.path.join(runtime, "podman"), uid, gid)
    podman_socket = os.path.join(runtime, "podman", "podman.sock")
    service = Child([cli, "system", "service", "--time=0", "unix://" + podman_socket],
                    stdout=os.path.join(work, "podman-service.log"), stderr="stdout", name="podman service")
    if not wait_until(lambda: answers(podman_socket, "/v4.0.0/libpod/_ping") or not service.running(), 30) \
            or not service.running():
        tail = service.lines()[-3:]
        service.stop()
        return None, "the podman service did not start: %s" % " / ".join(tail)
    env.update({"TARNWICK_TEST_PODMAN_CLI": cli, "TARNWICK_TEST_AS_USER": as_user,
                "TARNWICK_TEST_PODMAN_RUNTIME": runtime, "TARNWICK_TEST_USER": USER})
    return service, None


def remove_containers(cli):
    listed = run([cli, "ps", "-aq"], timeout=60, capture_output=True, text=True)
    ids = listed.stdout.split()
    if ids:
        run([cli, "rm", "-f"] + ids, timeout=120, capture_output=True)


def inside(argv):
    work = os.environ["TARNWICK_ENGINES_WORK"]
    private_run_and_etc(work)
    os.makedirs(os.path.join(work, "bin"))
    tarball = make_image_tarball(work)
    env = dict(os.environ)
    env["TARNWICK_TEST_IMAGE"] = IMAGE
    env.pop("DOCKER_HOST", None)
    daemon, docker_reason = start_docker(work, tarball, env)
    service, podman_reason = start_podman(work, tarball, env)
    if docker_reason:
        log("Docker cases skip:", docker_reason)
        env["TARNWICK_TEST_DOCKER_UNAVAILABLE"] = docker_reason
    if podman_reason:
        log("Podman cases skip:", podman_reason)
        env["TARNWICK_TEST_PODMAN_UNAVAILABLE"] = podman_reason
    try:
        if docker_reason and podman_reason:
            log("SKIP: no container engine can start here")
            return SKIP
        program = Child(argv, env=env, stdout=INHERIT, stderr=INHERIT, name=os.path.basename(argv[0]))
        program.wait()
        return program.stop()
    finally:
        if service:
            remove_containers(env["TARNWICK_TEST_PODMAN_CLI"])
            service.stop()
        if daemon:
            remove_containers(env["TARNWICK_TEST_DOCKER_CLI"])
            daemon.stop(timeout=15)


def main():
    if "--" not in sys.argv or sys.argv.index("--") == len(sys.argv) - 1:
        print(__doc__, file=sys.stderr)
        return 2
    argv = sys.argv[sys.argv.index("--") + 1:]
    if namespaces.isolated():
        return inside(argv)
    reason = namespaces.unavailable()
    if reason:
        log("SKIP: private namespaces are not available:", reason)
        return SKIP
    # Under /tmp rather than the build tree: the engines' storage holds files of the test user's
    # subordinate ids, and a short path keeps the sockets within their length limit.
    work = tempfile.mkdtemp(prefix="tarnwick-engines-")
    os.chmod(work, 0o755)
    try:
        env = dict(os.environ)
        env["TARNWICK_ENGINES_WORK"] = work
        status = namespaces.run_isolated([sys.executable, "-m", "privdesk.engines"] + sys.argv[1:], env=env)
    finally:
        # The namespace has gone, and its mounts with it: what is left is plain files.
        run(["rm", "-rf", "--one-file-system", work], timeout=120)
    return status


if __name__ == "__main__":
    sys.exit(main())
