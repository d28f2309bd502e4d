"""A tmux pane for the real-terminal tests: one private tmux server running a
plain shell, with bounded waits on what the pane shows.  Shared by the
terminal tests here and the tests of the other programs."""

import fcntl
import os
import shutil
import struct
import subprocess
import termios
import time

# The bound of every wait: generous, since a loaded machine or a sanitizer
# build can take seconds for a screen that normally shows at once.  A wait
# ends as soon as its screen shows, so the bound costs nothing when all is
# well.  VOK_TEST_WAIT (seconds) sets another.
WAIT = float(os.environ.get("VOK_TEST_WAIT", "60"))
SKIP = 77


class Failure(Exception):
    pass


class Pane:
    """One tmux server with one window running a shell."""

    def __init__(self, name, workdir, term="tmux-256color", width=80, height=25, lang="C.UTF-8"):
        self.socket = "vok-%s-%d" % (name, os.getpid())
        self.workdir = workdir
        self.log = os.path.join(workdir, "pane-output.log")
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": workdir,
            "TERM": term,
            "LANG": lang,
            "PS1": "$ ",
            "ESCDELAY": "25",
            # The shell writes no history file into the folder at its end,
            # which would race with the folder's removal and leave it behind.
            "HISTFILE": "/dev/null",
        }
        for keep in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if keep in os.environ:
                env[keep] = os.environ[keep]
        shell = "env -i %s bash --norc --noprofile" % " ".join(
            "%s=%s" % (k, shquote(v)) for k, v in env.items())
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "-s", "t",
                  "-c", workdir, shell)
        # Every byte the programs send to the terminal, for the mode checks.
        self.tmux("pipe-pane", "-t", "t", "-o", "cat >> %s" % shquote(self.log))
        self.wait_for(lambda s: "$" in s, "the shell prompt")

    def tmux(self, *args, check=True):
        r = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + list(args),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if check and r.returncode != 0:
            raise Failure("tmux %s: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout

    def close(self):
        self.tmux("kill-server", check=False)

    def keys(self, *names):
        self.tmux("send-keys", "-t", "t", *names)

    def type(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def raw(self, data):
        """Sends bytes as the terminal would send them."""
        self.tmux("send-keys", "-t", "t", "-H", *("%02x" % b for b in data))

    def run(self, command):
        self.type(command)
        self.keys("Enter")

    def screen(self, escapes=False):
        args = ["capture-pane", "-p", "-t", "t"]
        if escapes:
            args.append("-e")
        return self.tmux(*args)

    def lines(self):
        return self.screen().split("\n")

    def cursor(self):
        x, y = self.tmux("display", "-p", "-t", "t", "#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def alternate(self):
        return self.tmux("display", "-p", "-t", "t", "#{alternate_on}").strip() == "1"

    def output(self):
        try:
            with open(self.log, "rb") as f:
                return f.read()
        except OSError:
            return b""

    def wait_for(self, pred, what, timeout=WAIT):
        if isinstance(pred, str):
            text = pred
            pred = lambda s: text in s
        end = time.time() + timeout
        while True:
            s = self.screen()
            if pred(s):
                return s
            if time.time() > end:
                raise Failure("timed out waiting for %s; screen:\n%s" % (what, s))
            time.sleep(0.05)

    def mark(self, marker):
        """Leaves `marker` on the shell screen and returns the cursor once the
        shell's prompt stands after it."""
        self.run("echo %s" % marker)
        self.wait_for(lambda s: s.count(marker) >= 2 and s.rstrip().split("\n")[-1].strip() == "$",
                      "the marker and the prompt after it")
        return self.cursor()

    def wait_keys_taken(self, what="the program to take the keys typed"):
        """Waits until the program in the foreground has read every byte typed
        at the terminal and sleeps again, waiting for more."""
        tty = self.tmux("display", "-p", "-t", "t", "#{pane_tty}").strip()
        pid = self.program_pid()
        fd = os.open(tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            end = time.time() + WAIT
            quiet = 0
            while quiet < 3:
                if time.time() > end:
                    raise Failure("timed out waiting for %s; screen:\n%s" % (what, self.screen()))
                unread = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
                quiet = quiet + 1 if unread == 0 and process_state(pid) == "S" else 0
                time.sleep(0.05)
        finally:
            os.close(fd)

    def program_pid(self):
        """The process the shell runs in the foreground."""
        shell = self.tmux("display", "-p", "-t", "t", "#{pane_pid}").strip()
        end = time.time() + WAIT
        while time.time() < end:
            try:
                with open("/proc/%s/task/%s/children" % (shell, shell)) as f:
                    kids = f.read().split()
            except OSError:
                kids = []
            if kids:
                return int(kids[0])
            time.sleep(0.05)
        raise Failure("no program running in the pane")


def process_state(pid):
    """The state letter of a process (R running, S sleeping, ...), "" when gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return ""


def shquote(s):
    return "'" + s.replace("'", "'\\''") + "'"


def check(cond, message, pane=None):
    if not cond:
        if pane is not None:
            message += "\nscreen:\n" + pane.screen()
        raise Failure(message)


def has_line(screen, text):
    """True when a line of the screen holds `text` alone (blanks around it aside)."""
    return any(l.strip() == text for l in screen.split("\n"))


def wait_exit_zero(pane, what="exit code 0"):
    """Waits for the line that `command; echo EXIT=$?` leaves after a program
    that ended well, and returns the screen."""
    return pane.wait_for(lambda s: has_line(s, "EXIT=0"), what)


def run_in_pane(name, workdir, body, **pane_options):
    """Runs body(pane) in a fresh pane working in `workdir`, then closes the
    pane and removes `workdir`.  0 when it passed, 1 when a check failed (the
    failure is printed)."""
    pane = None
    try:
        pane = Pane(name, workdir, **pane_options)
        body(pane)
        return 0
    except Failure as e:
        print("FAILED: %s" % e)
        return 1
    finally:
        if pane is not None:
            pane.close()
        shutil.rmtree(workdir, ignore_errors=True)
