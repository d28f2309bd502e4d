#!/usr/bin/env python3
"""Real-terminal tests: programs run in a tmux pane and the pane is read back.

    tmux_tests.py TEST --demo PATH --bin DIR

Every test starts its own tmux server (its own socket, no configuration),
runs a plain shell in an 80x25 window, and kills the server at the end.
Waits are bounded: the screen is polled for at most WAIT seconds.
Exit code 0 = passed, 1 = failed, 77 = skipped (tmux or vokhlp missing).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from tmux_pane import SKIP, WAIT, check, has_line, run_in_pane, shquote  # noqa: E402,F401


def start_shell_with_marker(pane):
    """Leaves a recognisable shell screen and returns the cursor position."""
    pane.run("stty -g > stty.before")
    return pane.mark("SHELL-SCREEN-MARK")


def expect_shell_back(pane, before, command_rows=1):
    """The shell screen of before the program is back, the terminal sane."""
    pane.wait_for(at_prompt, "the prompt after the program")
    s = pane.screen()
    check(not pane.alternate(), "the terminal is still in the alternate screen", pane)
    check("SHELL-SCREEN-MARK" in s, "the shell screen did not come back", pane)
    x, y = pane.cursor()
    check(y == before[1] + command_rows, "cursor row %d, expected %d" % (y, before[1] + command_rows), pane)
    pane.run("stty -g >stty.after; cmp -s stty.before stty.after; echo MODES=$?")
    s = pane.wait_for(lambda s: has_line(s, "MODES=0") or has_line(s, "MODES=1"), "the mode check")
    check(has_line(s, "MODES=0"), "terminal modes were not restored", pane)


def sgr_at(escaped, marker):
    """The SGR parameters in force where `marker` starts in a captured line."""
    pos = escaped.index(marker)
    state = {}
    for m in re.finditer(r"\x1b\[([0-9;]*)m", escaped[:pos]):
        for p in (m.group(1) or "0").split(";"):
            n = int(p or 0)
            if n == 0:
                state = {}
            elif 30 <= n <= 37 or 90 <= n <= 97:
                state["fg"] = n
            elif 40 <= n <= 47 or 100 <= n <= 107:
                state["bg"] = n
            else:
                state[n] = True
    return state


def at_prompt(s):
    lines = s.rstrip().split("\n")
    return lines[-1].strip() == "$"


def end_demo(pane, key="q"):
    pane.type(key)
    pane.wait_for(lambda s: not demo_screen(s) and at_prompt(s), "the demo to end")


def demo_screen(s):
    return "TERMINAL DEMO" in s and "mouse" in s


def key_line(pane):
    for line in pane.lines():
        if line.strip().startswith("KEY"):
            return line.strip()
    return ""


# --- tests ---------------------------------------------------------------

def test_keys(args, pane):
    """Terminal keys reach the program as PC key codes."""
    pane.run(shquote(args.demo))
    pane.wait_for(demo_screen, "the demo screen")
    batches = [
        (["F1", "F2", "F3", "F4", "F5"], "003B 003C 003D 003E 003F"),
        (["F6", "F7", "F8", "F9", "F10"], "0040 0041 0042 0043 0044"),
        (["Up", "Down", "Left", "Right"], "0048 0050 004B 004D"),
        (["Home", "End", "PPage", "NPage", "IC", "DC"], "0047 004F 0049 0051 0052 0053"),
        (["BTab", "BSpace", "Enter", "Tab", "C-a", "C-x"], "000F 08 0D 09 01 18"),
    ]
    for names, codes in batches:
        pane.keys(*names)
        pane.wait_for(lambda s: key_line(pane).endswith(codes), "codes " + codes)

    # Variants that terminfo does not describe, sent as raw bytes.
    raw = [
        (b"\x1b[[A\x1b[[E", "003B 003F"),          # Linux console F1, F5
        (b"\x1b[11~\x1b[14~", "003B 003E"),        # vt220 F1, F4
        (b"\x1bOP\x1bOS", "003B 003E"),            # xterm F1, F4
        (b"\x1b[H\x1bOF\x1b[1~\x1b[8~", "0047 004F 0047 004F"),
        (b"\x1b[Z\x7f\x08", "000F 08 08"),
        (b"\x1b[99~z", "7A"),                      # unknown sequence dropped
    ]
    for data, codes in raw:
        pane.raw(data)
        pane.wait_for(lambda s: key_line(pane).endswith(codes), "codes " + codes)

    # Escape on its own answers at once, not after the next key.
    pane.keys("Escape")
    pane.wait_for(lambda s: key_line(pane).endswith("7A 1B"), "Escape")
    end_demo(pane)


def test_screen(args, pane):
    """Line drawing, then the shell screen and cursor come back."""
    before = start_shell_with_marker(pane)
    pane.run(shquote(args.demo))
    s = pane.wait_for(demo_screen, "the demo screen")
    check(pane.alternate(), "the program did not use the alternate screen", pane)
    check("╔══ TERMINAL DEMO ═══" in s, "double-line frame missing", pane)
    check("║  ┌─┐  ▄▀ ↑↓→←" in s, "single lines, half blocks or arrows missing", pane)
    check("║  └─┘" in s, "single-line corners missing", pane)
    check("Press (◄─┘)" in s, "drawn Enter key missing", pane)
    check("╚═══" in s and "═╝" in s, "bottom of the frame missing", pane)
    check("SHELL-SCREEN-MARK" not in s, "the shell screen shows through", pane)
    x, y = pane.cursor()
    check((x, y) == (4, 12), "hardware cursor at %d,%d, expected 4,12" % (x, y), pane)
    pane.type("q")
    expect_shell_back(pane, before)


def test_colours(args, pane):
    """16-colour terminal: bright colours as colours, mono mode as on a monochrome screen."""
    pane.run(shquote(args.demo))
    pane.wait_for(demo_screen, "the demo screen")
    s = pane.screen(escapes=True)
    frame = sgr_at(s, "╔")
    check(frame.get("fg") == 97 and frame.get("bg") == 44 and 1 not in frame,
          "frame 1Fh is not bright white on blue: %r" % frame)
    title = sgr_at(s, " TERMINAL DEMO")
    check(title.get("fg") == 93 and title.get("bg") == 44, "title 1Eh is not yellow on blue: %r" % title)
    line = [l for l in s.split("\n") if "REVERSE" in l][0]
    check(sgr_at(line, "REVERSE").get("bg") == 47 and sgr_at(line, "REVERSE").get("fg") == 30,
          "70h is not black on grey: " + repr(line))
    blink = sgr_at(line, "BLINK")
    check(blink.get(5) and blink.get("fg") == 93, "8Eh is not blinking yellow: %r" % blink)
    check(sgr_at(line, "ULINE").get("fg") == 34, "01h is not blue in colour modes: " + repr(line))
    end_demo(pane)

    pane.run(shquote(args.demo) + " 7")
    pane.wait_for(demo_screen, "the demo screen in mode 7")
    s = pane.screen(escapes=True)
    line = [l for l in s.split("\n") if "REVERSE" in l][0]
    rev = sgr_at(line, "REVERSE")
    check((rev.get("fg") == 30 and rev.get("bg") == 47) or rev.get(7), "70h is not reverse in mode 7: %r" % rev)
    check(sgr_at(line, "ULINE").get(4), "01h is not underlined in mode 7: " + repr(line))
    check(sgr_at(line, "ULINE").get("fg") == 37, "01h is not grey in mode 7: " + repr(line))
    check(sgr_at(line, "BRIGHT").get("fg") == 97, "0Fh is not bright in mode 7: " + repr(line))
    frame = sgr_at(s, "╔")
    check(frame.get("bg", 40) == 40, "mode 7 shows a colour background: %r" % frame)
    end_demo(pane)


def test_xterm8(args, pane):
    """8-colour terminal (TERM=xterm): bright foreground as bold, all pairs usable."""
    pane.run(shquote(args.demo))
    s = pane.wait_for(demo_screen, "the demo screen on an 8-colour terminal")
    esc = pane.screen(escapes=True)
    frame = sgr_at(esc, "╔")
    check(frame.get(1) and frame.get("fg") == 37 and frame.get("bg") == 44,
          "bright white on blue is not bold white on blue with 8 colours: %r" % frame)
    title = sgr_at(esc, " TERMINAL DEMO")
    check(title.get(1) and title.get("fg") == 33, "yellow is not bold brown with 8 colours: %r" % title)
    line = [l for l in esc.split("\n") if "REVERSE" in l][0]
    check(sgr_at(line, "REVERSE").get("bg") == 47 and not sgr_at(line, "REVERSE").get(1),
          "70h wrong with 8 colours: " + repr(line))
    check("╔══ TERMINAL DEMO" in s, "line drawing missing", pane)
    end_demo(pane)


def test_mono(args, pane):
    """A terminal without colours starts in mode 7 and shows it with video attributes."""
    pane.run(shquote(args.demo))
    s = pane.wait_for(demo_screen, "the demo screen without colours")
    check("mode 7" in s, "the start mode on a terminal without colours is not 7", pane)
    line = [l for l in pane.screen(escapes=True).split("\n") if "REVERSE" in l][0]
    check(sgr_at(line, "REVERSE").get(7), "70h is not reverse video: " + repr(line))
    check(sgr_at(line, "BRIGHT").get(1), "0Fh is not bold: " + repr(line))
    check(sgr_at(line, "ULINE").get(4), "01h is not underlined: " + repr(line))
    end_demo(pane)
    pane.run("clear; VOK_VIDEO_MODE=3 " + shquote(args.demo))
    s = pane.wait_for(lambda s: demo_screen(s) and "mode 3" in s, "the forced mode 3")
    end_demo(pane)


def test_ascii(args, pane):
    """Without a UTF-8 locale the frame falls back to the terminal's line characters."""
    pane.run(shquote(args.demo))
    s = pane.wait_for(demo_screen, "the demo screen without UTF-8")
    # The terminal's line-drawing set: shift out, then its letters.
    esc = pane.screen(escapes=True)
    check("\x0elqq" in esc or "\x1b(0lqq" in esc, "no line drawing without UTF-8:\n" + esc)
    check("�" not in s, "undecodable characters on the screen", pane)
    end_demo(pane)


def test_resize(args, pane):
    """A window smaller than 80x25 shows a message; growing it back redraws."""
    pane.run(shquote(args.demo))
    pane.wait_for(demo_screen, "the demo screen")
    pane.tmux("resize-window", "-t", "t", "-x", "60", "-y", "20")
    s = pane.wait_for("too small", "the too-small message")
    check("80 x 25" in s, "the message does not say the size needed", pane)
    check("Keys are ignored" in " ".join(s.split()), "the message does not say that keys are ignored", pane)
    # In a narrow window the message is broken into lines, never cut.
    pane.tmux("resize-window", "-t", "t", "-x", "22", "-y", "12")
    s = pane.wait_for("22 x 12", "the message at 22x12")
    words = " ".join(s.split())
    check("The window is too small. Please make the window at least 80 x 25. It is 22 x 12 now."
          " Keys are ignored until the window is large enough." in words,
          "the message is cut in a narrow window", pane)
    # Keys typed blind, while the message shows, are dropped.
    pane.type("a")
    pane.wait_keys_taken("the key typed while too small to be read")
    pane.tmux("resize-window", "-t", "t", "-x", "80", "-y", "25")
    pane.wait_for(lambda s: demo_screen(s) and "╔══ TERMINAL DEMO" in s, "the redraw at 80x25")
    pane.type("b")
    pane.wait_for(lambda s: key_line(pane).endswith("62"), "a key after the redraw")
    check(key_line(pane) == "KEY 62", "a key typed while too small was taken: " + key_line(pane), pane)
    # A button pressed before the window shrank and released while it is
    # small is up afterwards.
    pane.raw(b"\x1b[<0;10;5M")
    pane.wait_for("MOUSE b1", "the button down")
    pane.tmux("resize-window", "-t", "t", "-x", "60", "-y", "20")
    pane.wait_for("too small", "the too-small message")
    pane.raw(b"\x1b[<0;10;5m")
    time.sleep(0.3)
    pane.tmux("resize-window", "-t", "t", "-x", "80", "-y", "25")
    pane.wait_for("MOUSE b0", "the button up after the redraw")
    pane.tmux("resize-window", "-t", "t", "-x", "100", "-y", "30")
    s = pane.wait_for(lambda s: demo_screen(s) and len(s.split("\n")) >= 30, "the redraw at 100x30")
    check("too small" not in s, "message still shown at 100x30", pane)
    end_demo(pane)


def test_sigterm(args, pane):
    """SIGTERM, SIGHUP, SIGINT and fatal signals sent from outside put the terminal back."""
    # The shell reports each on a line of its own (a blank one for SIGINT).
    for sig, rows in (("TERM", 2), ("HUP", 2), ("INT", 2), ("QUIT", 2), ("ABRT", 2)):
        before = start_shell_with_marker(pane)
        pane.run(shquote(args.demo))
        pane.wait_for(demo_screen, "the demo screen")
        pid = pane.program_pid()
        subprocess.run(["kill", "-" + sig, str(pid)], check=True)
        expect_shell_back(pane, before, rows)
        pane.run("clear")
        pane.wait_for(lambda s: "MODES" not in s, "the cleared screen")


def test_stop(args, pane):
    """Stopped from outside (SIGTSTP), the shell gets its screen; fg brings the picture back."""
    before = start_shell_with_marker(pane)
    pane.run(shquote(args.demo))
    pane.wait_for(demo_screen, "the demo screen")
    pid = pane.program_pid()
    mark = len(pane.output())
    subprocess.run(["kill", "-TSTP", str(pid)], check=True)
    s = pane.wait_for(lambda s: "Stopped" in s and at_prompt(s), "the shell after the stop")
    check(not pane.alternate() and "SHELL-SCREEN-MARK" in s, "the shell screen did not come back", pane)
    check(b"\x1b[?1000l" in pane.output()[mark:], "mouse reporting stayed on while stopped")
    pane.run("fg")
    s = pane.wait_for(lambda s: demo_screen(s) and "╔══ TERMINAL DEMO" in s, "the picture after fg")
    check(pane.alternate(), "not back in the alternate screen", pane)
    pane.type("b")
    pane.wait_for(lambda s: key_line(pane).endswith("62"), "keys after fg")

    # SIGSTOP cannot be caught: the shell writes on the picture and sets its
    # own modes; once continued the program repaints and takes them back.
    subprocess.run(["kill", "-STOP", str(pid)], check=True)
    pane.wait_for("Stopped", "the shell after SIGSTOP")
    pane.run("fg")
    pane.wait_for(lambda s: demo_screen(s) and "Stopped" not in s, "the repainted picture after fg")
    pane.type("c")
    pane.wait_for(lambda s: key_line(pane).endswith("62 63"), "keys in raw mode after fg")
    end_demo(pane)


def test_keep_screen(args, pane):
    """Ending with the picture left on the screen: the picture stays, the prompt below it."""
    pane.run(shquote(args.demo))
    pane.wait_for(demo_screen, "the demo screen")
    pane.type("k")
    s = pane.wait_for(lambda s: s.rstrip().endswith("$"), "the prompt after the program")
    check(not pane.alternate(), "still in the alternate screen", pane)
    check("╔══ TERMINAL DEMO" in s and "Press (◄─┘)" in s, "the picture did not stay", pane)
    lines = s.rstrip().split("\n")
    frame_bottom = max(i for i, l in enumerate(lines) if "╚═══" in l)
    check(len(lines) - 1 > frame_bottom, "the prompt is not below the picture", pane)
    pane.run("echo AFTER")
    pane.wait_for("AFTER\n", "the shell working normally")


def test_mouse(args, pane):
    """Mouse reports: buttons, wheel notches of 24 mickeys, horizontal motion."""
    pane.run(shquote(args.demo))
    s = pane.wait_for(demo_screen, "the demo screen")
    check("mouse yes" in s, "no mouse on a terminal that reports it", pane)
    check(b"\x1b[?1000h" in pane.output() and b"\x1b[?1006h" in pane.output(),
          "mouse reporting was not switched on")
    def mouse_line(s):
        return [l.strip() for l in s.split("\n") if l.strip().startswith("MOUSE")]
    steps = [
        (b"\x1b[<0;10;5M", "MOUSE b1 dx0 dy0"),     # left button down
        (b"\x1b[<0;10;5m\x1b[<2;10;5M", "MOUSE b2 dx0 dy0"),  # up, right down
        (b"\x1b[<2;10;5m\x1b[<65;10;5M", "MOUSE b0 dx0 dy24"),  # wheel down
        (b"\x1b[<64;10;5M", "MOUSE b0 dx0 dy-24"),  # wheel up
        (b"\x1b[<35;12;5M", "MOUSE b0 dx16 dy0"),   # pointer two columns right
    ]
    for data, shown in steps:
        pane.raw(data)
        pane.wait_for(lambda s: mouse_line(s) == [shown], shown)
    check(key_line(pane) == "", "mouse reports were typed as keys", pane)
    end_demo(pane)
    check(pane.output().rstrip(b"\r\n$ ").count(b"\x1b[?1000l") >= 1, "mouse reporting left on")

    # VOK_MOUSE=off: no mouse, and reports are still never typed.
    pane.run("clear; VOK_MOUSE=off " + shquote(args.demo))
    s = pane.wait_for(demo_screen, "the demo screen without mouse")
    check("mouse no" in s, "VOK_MOUSE=off still has a mouse", pane)
    pane.raw(b"\x1b[<0;10;5Mz")
    pane.wait_for(lambda s: key_line(pane).endswith("7A"), "the key after the report")
    check(key_line(pane) == "KEY 7A", "a mouse report was typed: " + key_line(pane), pane)
    end_demo(pane)


def test_outside_program(args, pane):
    """An outside program gets the shell screen; the picture comes back after it."""
    before = start_shell_with_marker(pane)
    pane.run(shquote(args.demo))
    pane.wait_for(demo_screen, "the demo screen")
    pane.type("s")
    s = pane.wait_for(lambda s: "TTYFDS=" in s, "the outside program")
    check(has_line(s, "TTYFDS=0"), "the outside program inherited the program's terminal descriptors", pane)
    check(not pane.alternate() and "SHELL-SCREEN-MARK" in s, "the outside program is not on the shell screen", pane)
    check(b"\x1b[?1000l" in pane.output(), "mouse reporting stayed on for the outside program")
    pane.keys("Enter")
    s = pane.wait_for("SHELL 0", "the demo back")
    check(pane.alternate() and "╔══ TERMINAL DEMO" in s, "the picture did not come back", pane)
    pane.type("x")
    pane.wait_for(lambda s: key_line(pane).endswith("78"), "keys after the outside program")
    # Keys typed with the last one do not spill onto the shell prompt.
    pane.type("qzzz")
    pane.wait_for(lambda s: not demo_screen(s) and at_prompt(s), "the demo to end")
    time.sleep(0.3)
    check(at_prompt(pane.screen()), "type-ahead reached the shell", pane)
    # The outside program's lines and its answer stay on the shell screen.
    expect_shell_back(pane, before, 4)


def help_file(workdir, name="TWO.HLP", lines=30):
    path = os.path.join(workdir, name)
    with open(path, "w") as f:
        for i in range(1, lines + 1):
            f.write("Help line %02d of the test file\n" % i)
    return path


def page_shown(screen, first, last):
    """Exactly the help lines first..last of the test file are on the screen."""
    shown = [int(n) for n in re.findall(r"Help line (\d\d) of", screen)]
    return shown == list(range(first, last + 1))


def need_vokhlp(args):
    path = os.path.join(args.bin, "vokhlp")
    if not os.access(path, os.X_OK):
        print("vokhlp is not built; skipped")
        sys.exit(SKIP)
    return path


def test_vokhlp(args, pane):
    """vokhlp pages through a two-page file; Q gives the shell screen back."""
    vokhlp = need_vokhlp(args)
    help_file(pane.workdir)
    before = start_shell_with_marker(pane)
    pane.run(shquote(vokhlp) + " TWO.HLP")
    # Waits are for whole pictures: a capture can fall in the middle of an update.
    s = pane.wait_for(lambda s: page_shown(s, 1, 18) and "Quit" in s, "page 1 (lines 1-18)")
    lines = s.split("\n")
    check("TWO" in lines[0] and ("═" in lines[0] or "─" in lines[0]), "top border with the name missing", pane)
    check(any(l.rstrip().endswith(("║", "│")) for l in lines[1:19]), "side borders missing", pane)
    check(any("Next" in l and "►" in l for l in lines[20:24]), "menu with arrows missing", pane)
    check("SHELL-SCREEN-MARK" not in s, "the shell screen shows through", pane)
    pane.type("n")
    pane.wait_for(lambda s: page_shown(s, 19, 30), "page 2 (lines 19-30)")
    pane.keys("Down", "Enter")  # Previous
    pane.wait_for(lambda s: page_shown(s, 1, 18), "page 1 again")
    pane.type("q")
    expect_shell_back(pane, before)
    s = pane.screen()
    check("Help line" not in s, "the help text stayed after Quit", pane)


def test_vokhlp_esc(args, pane):
    """Esc in vokhlp leaves the page on the screen after it ends."""
    vokhlp = need_vokhlp(args)
    help_file(pane.workdir)
    pane.run(shquote(vokhlp) + " TWO.HLP")
    pane.wait_for(lambda s: page_shown(s, 1, 18), "page 1")
    pane.type("n")
    pane.wait_for(lambda s: page_shown(s, 19, 30), "page 2")
    pane.keys("Escape")
    pane.wait_for(lambda s: at_prompt(s) and page_shown(s, 19, 30), "the page left on screen")
    check(not pane.alternate(), "still in the alternate screen", pane)
    pane.run("echo AFTER")
    pane.wait_for("AFTER\n", "the shell working normally")


def test_vokhlp_mouse(args, pane):
    """The wheel moves vokhlp's menu bar a word per notch; the buttons are Enter and Esc."""
    vokhlp = need_vokhlp(args)
    help_file(pane.workdir)
    pane.run(shquote(vokhlp) + " TWO.HLP")
    pane.wait_for(lambda s: page_shown(s, 1, 18) and "Quit" in s, "page 1")
    def highlighted(word):
        esc = pane.screen(escapes=True)
        line = [l for l in esc.split("\n") if word + " " in l][0]
        return sgr_at(line, word).get("bg") == 47
    pane.raw(b"\x1b[<65;10;5M")  # one notch down: Previous
    pane.wait_for(lambda s: highlighted("Previous") and not highlighted("Next"), "Previous highlighted")
    pane.raw(b"\x1b[<64;10;5M")  # one notch up: Next again
    pane.wait_for(lambda s: highlighted("Next"), "Next highlighted")
    pane.raw(b"\x1b[<0;10;5M\x1b[<0;10;5m")  # left click chooses it
    pane.wait_for(lambda s: page_shown(s, 19, 30), "page 2")
    pane.raw(b"\x1b[<2;10;5M\x1b[<2;10;5m")  # right click is Esc: page left on screen
    pane.wait_for(lambda s: at_prompt(s) and page_shown(s, 19, 30), "the viewer to end")
    check(not pane.alternate(), "still in the alternate screen", pane)


def test_handover(args, pane):
    """A system child program takes the terminal over without the shell screen showing."""
    vokhlp = need_vokhlp(args)
    help_file(pane.workdir, "DEMO.HLP")
    os.symlink(vokhlp, os.path.join(pane.workdir, "vokhlp"))
    before = start_shell_with_marker(pane)
    start = len(pane.output())
    pane.run(shquote(args.demo))
    pane.wait_for(demo_screen, "the demo screen")
    pane.type("h")
    s = pane.wait_for("Help line 01", "the help viewer")
    check(pane.alternate(), "the child left the alternate screen", pane)
    pane.type("q")
    s = pane.wait_for("CHILD 0", "the demo back after the child")
    check(demo_screen(s) and "╔══ TERMINAL DEMO" in s, "the parent did not repaint", pane)
    check(pane.alternate(), "the alternate screen was left", pane)
    pane.type("x")
    pane.wait_for(lambda s: key_line(pane).endswith("78"), "keys after the hand-over")
    pane.type("q")
    expect_shell_back(pane, before)
    out = pane.output()[start:]
    check(out.count(b"\x1b[?1049h") == 1 and out.count(b"\x1b[?1049l") == 1,
          "the alternate screen was switched %d/%d times (expected once each)"
          % (out.count(b"\x1b[?1049h"), out.count(b"\x1b[?1049l")))


def test_dumb(args, pane):
    """No usable terminal: a clear message and exit code 1."""
    pane.run("TERM=dumb %s; echo EXIT1=$?" % shquote(args.demo))
    s = pane.wait_for(lambda s: has_line(s, "EXIT1=1"), "the program to end with code 1")
    check("cannot place the cursor" in s, "no message for TERM=dumb", pane)
    pane.run("TERM=no-such-terminal %s; echo EXIT2=$?" % shquote(args.demo))
    s = pane.wait_for(lambda s: has_line(s, "EXIT2=1"), "the program to end with code 1")
    check("unknown terminal type" in s, "no message for an unknown TERM", pane)
    if shutil.which("setsid"):
        # Without a controlling terminal there is no /dev/tty to open.
        pane.run("clear; setsid -w %s </dev/null; echo EXIT3=$?" % shquote(args.demo))
        s = pane.wait_for(lambda s: has_line(s, "EXIT3=1"), "the program to end with code 1")
        check("cannot open the terminal /dev/tty" in s, "no message without a terminal", pane)


TESTS = {
    "keys": (test_keys, {}),
    "screen": (test_screen, {}),
    "colours": (test_colours, {}),
    "xterm8": (test_xterm8, {"term": "xterm"}),
    "mono": (test_mono, {"term": "xterm-mono"}),
    "ascii": (test_ascii, {"lang": "C"}),
    "resize": (test_resize, {}),
    "signals": (test_sigterm, {}),
    "keep_screen": (test_keep_screen, {}),
    "stop": (test_stop, {}),
    "mouse": (test_mouse, {}),
    "outside_program": (test_outside_program, {}),
    "dumb": (test_dumb, {}),
    "vokhlp": (test_vokhlp, {}),
    "vokhlp_esc": (test_vokhlp_esc, {}),
    "vokhlp_mouse": (test_vokhlp_mouse, {}),
    "handover": (test_handover, {}),
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("test", choices=sorted(TESTS))
    ap.add_argument("--demo", required=True)
    ap.add_argument("--bin", required=True)
    args = ap.parse_args()
    if shutil.which("tmux") is None:
        print("tmux is not installed; skipped")
        return SKIP
    fn, opts = TESTS[args.test]
    rc = run_in_pane(args.test, tempfile.mkdtemp(prefix="vok-tmux-"), lambda pane: fn(args, pane), **opts)
    if rc == 0:
        print("passed")
    return rc


if __name__ == "__main__":
    sys.exit(main())
