#!/usr/bin/env python3
"""The far end of a serial line for the COM port checks: opens a pseudo-terminal, links its
terminal side to LINK (a COM port name in a Wine prefix's dosdevices), and answers each 0x05 it
reads with ACK and "OK" until it has answered COUNT times or TIMEOUT seconds have passed.
Usage: responder.py LINK COUNT TIMEOUT [DELAY]"""
import os, select, sys, termios, time, tty

CMSPAR = 0o10000000000  # Linux's "stick" parity: mark with PARODD, space without


def line_settings(fd):
    """What the Windows program set on the line, as the terminal side holds it."""
    cflag = termios.tcgetattr(fd)[2]
    if not cflag & termios.PARENB:
        return "no parity"
    kind = ("mark" if cflag & termios.PARODD else "space") if cflag & CMSPAR else \
        ("odd" if cflag & termios.PARODD else "even")
    return f"parity {kind}"

link, count, timeout = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
delay = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0  # before each answer, as a slow device
master, slave = os.openpty()
tty.setraw(slave)
name = os.ttyname(slave)
if os.path.lexists(link):
    os.unlink(link)
os.symlink(name, link)
print(f"responder on {name} as {link}", flush=True)
answered, deadline = 0, time.monotonic() + timeout
while answered < count and time.monotonic() < deadline:
    ready, _, _ = select.select([master], [], [], 0.2)
    if not ready:
        continue
    data = os.read(master, 64)
    print(f"responder read {data.hex()} with {line_settings(slave)}", flush=True)
    if b"\x05" in data:
        time.sleep(delay)
        os.write(master, b"\x06OK")
        answered += 1
os.unlink(link)
print(f"responder answered {answered}", flush=True)
sys.exit(0 if answered >= count else 1)
