/* Opens a COM port through the Windows API (\\.\COM5 unless named), sets 9600 baud, 8 data bits,
 * mark parity and one stop bit, writes 0x05 and prints the answer it reads within two seconds,
 * and whether the port has modem lines. Exit 0 when the settings were accepted and an answer
 * came. */
#include <windows.h>
#include <stdio.h>

int main(int argc, char **argv) {
  char path[64];
  snprintf(path, sizeof path, "\\\\.\\%s", argc > 1 ? argv[1] : "COM5");
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) { printf("open %s failed: error %lu\n", path, GetLastError()); return 3; }
  DCB dcb = {0};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) { printf("GetCommState failed: %lu\n", GetLastError()); return 4; }
  dcb.BaudRate = 9600;
  dcb.ByteSize = 8;
  dcb.Parity = MARKPARITY;
  dcb.fParity = TRUE;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  if (!SetCommState(h, &dcb)) { printf("SetCommState failed: %lu\n", GetLastError()); return 4; }
  /* A pseudo-terminal keeps no parity (Linux clears it on ptys), so the parity read back tells
   * only what the line under the port holds. */
  DCB back = {0};
  back.DCBlength = sizeof back;
  if (!GetCommState(h, &back)) { printf("GetCommState failed: %lu\n", GetLastError()); return 4; }
  static const char *parities[] = {"none", "odd", "even", "mark", "space"};
  printf("port %s open: mark parity accepted; the line holds %lu baud, %d bits, parity %s\n", path,
         (unsigned long)back.BaudRate, back.ByteSize, back.Parity <= 4 ? parities[back.Parity] : "unknown to Windows");
  COMMTIMEOUTS t = {0};
  t.ReadIntervalTimeout = 50;
  t.ReadTotalTimeoutConstant = 2000;
  t.WriteTotalTimeoutConstant = 1000;
  SetCommTimeouts(h, &t);
  PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
  DWORD modem = 0;
  if (GetCommModemStatus(h, &modem)) printf("modem status %#lx\n", modem);
  else printf("no modem lines (GetCommModemStatus error %lu)\n", GetLastError());
  const unsigned char enq = 0x05;
  DWORD n = 0;
  if (!WriteFile(h, &enq, 1, &n, NULL) || n != 1) { printf("write failed: %lu\n", GetLastError()); return 5; }
  /* The answer is three bytes; a read may come back early with less (or none), so read on until
   * they are there or three seconds have passed. */
  unsigned char answer[16];
  DWORD got = 0;
  const ULONGLONG deadline = GetTickCount64() + 3000;
  while (got < 3 && GetTickCount64() < deadline) {
    DWORD n = 0;
    if (!ReadFile(h, answer + got, 3 - got, &n, NULL)) { printf("read failed: %lu\n", GetLastError()); return 6; }
    got += n;
  }
  printf("answer (%lu bytes):", got);
  for (DWORD i = 0; i < got; ++i) printf(" %02x", answer[i]);
  printf("\n");
  CloseHandle(h);
  return got > 0 && back.BaudRate == 9600 ? 0 : 6;
}
