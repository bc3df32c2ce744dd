#!/usr/bin/python3
"""The far side of a Windows COM port for the platform tests under Wine: a pseudo-terminal whose
terminal side LINK (a port in a Wine prefix's dosdevices) leads to. Prints the terminal's path on
its first line, then answers one-byte requests until TIMEOUT seconds have passed:
  L        the line settings the port left on the terminal, "BAUD STOPBITS PARITY FLOW\\n"; a
           pseudo-terminal keeps neither the parity enable nor the data size (Linux clears them),
           so PARITY is "mark", "space", "odd" or "-" (even or none), FLOW "rtscts" or "-"
  E n ...  the n bytes that follow, back
  H        "abc": an answer shorter than the one asked for
  S        "stale": bytes that a purge must drop
  Q        hangs up, as an unplugged adapter does; a new terminal then takes LINK's place
Usage: com_pty_peer.py LINK TIMEOUT"""
import os
import select
import sys
import termios
import time
import tty

CMSPAR = 0o10000000000  # Linux's stick parity: mark with PARODD, space without
SPEEDS = {getattr(termios, "B%d" % b): b for b in
          (300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200) if hasattr(termios, "B%d" % b)}


def new_terminal(link):
    master, slave = os.openpty()
    tty.setraw(slave)
    name = os.ttyname(slave)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(name, link)
    return master, slave, name


def settings(fd):
    attrs = termios.tcgetattr(fd)
    cflag = attrs[2]
    if cflag & CMSPAR:
        parity = "mark" if cflag & termios.PARODD else "space"
    else:
        parity = "odd" if cflag & termios.PARODD else "-"
    return "%d %d %s %s\n" % (SPEEDS.get(attrs[5], 0), 2 if cflag & termios.CSTOPB else 1, parity,
                              "rtscts" if cflag & termios.CRTSCTS else "-")


def read_exactly(fd, n, deadline):
    data = b""
    while len(data) < n and time.monotonic() < deadline:
        if select.select([fd], [], [], 0.2)[0]:
            data += os.read(fd, n - len(data))
    return data


link, timeout = sys.argv[1], float(sys.argv[2])
master, slave, name = new_terminal(link)
print(name, flush=True)
deadline = time.monotonic() + timeout
while time.monotonic() < deadline:
    if not select.select([master], [], [], 0.2)[0]:
        continue
    try:
        request = os.read(master, 1)
    except OSError:  # the Windows side closed the port: wait for the next to open it
        time.sleep(0.05)
        continue
    if request == b"L":
        os.write(master, settings(slave).encode())
    elif request == b"E":
        count = read_exactly(master, 1, deadline)
        os.write(master, read_exactly(master, count[0], deadline) if count else b"")
    elif request == b"H":
        os.write(master, b"abc")
    elif request == b"S":
        os.write(master, b"stale")
    elif request == b"Q":
        os.close(master)
        os.close(slave)
        master, slave, name = new_terminal(link)
        print("hung up; now " + name, flush=True)
