#!/usr/bin/python3
"""An RFC 2217 server from python3-serial in front of its loop-back port: what the client
writes comes back, CTS follows the client's RTS and DSR its DTR. Listens on 127.0.0.1 (port
printed on the first line), serves one client, then prints the line settings the client left:
"baud bytesize parity stopbits rtscts dtr rts"."""
import socket
import sys
import threading
import time

import serial
import serial.rfc2217

listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
listener.settimeout(20)
print(listener.getsockname()[1], flush=True)
conn, _ = listener.accept()
conn.settimeout(0.05)
port = serial.serial_for_url("loop://", timeout=0.05)


class Connection:
    def write(self, data):
        conn.sendall(data)


manager = serial.rfc2217.PortManager(port, Connection())
done = threading.Event()


def from_port():
    while not done.is_set():
        data = port.read(256)
        if data:
            try:
                conn.sendall(b"".join(manager.escape(data)))
            except OSError:
                break
        manager.check_modem_lines()


pump = threading.Thread(target=from_port)
pump.start()
deadline = time.monotonic() + 30
while time.monotonic() < deadline:
    try:
        data = conn.recv(1024)
    except socket.timeout:
        continue
    except OSError:
        break
    if not data:
        break
    port.write(b"".join(manager.filter(data)))
done.set()
pump.join()
print(port.baudrate, port.bytesize, port.parity, port.stopbits, port.rtscts, port.dtr, port.rts, flush=True)
