/* Opens a COM port through libserialport (COM5 unless named), sets 9600 baud, 8 data bits,
 * mark parity and one stop bit, writes 0x05 and prints the answer it reads within two seconds.
 * Exit 0 when an answer came. */
#include <libserialport.h>
#include <stdio.h>

int main(int argc, char **argv) {
  const char *name = argc > 1 ? argv[1] : "COM5";
  struct sp_port *port = NULL;
  if (sp_get_port_by_name(name, &port) != SP_OK) { printf("no port %s\n", name); return 2; }
  if (sp_open(port, SP_MODE_READ_WRITE) != SP_OK) {
    char *msg = sp_last_error_message();
    printf("open %s failed: %s\n", name, msg);
    sp_free_error_message(msg);
    return 3;
  }
  int bad = sp_set_baudrate(port, 9600) | sp_set_bits(port, 8) | sp_set_parity(port, SP_PARITY_MARK) |
            sp_set_stopbits(port, 1) | sp_set_flowcontrol(port, SP_FLOWCONTROL_NONE);
  if (bad != SP_OK) { printf("line settings refused: %d\n", bad); return 4; }
  struct sp_port_config *config = NULL;
  enum sp_parity parity = SP_PARITY_INVALID;
  int baud = 0;
  sp_new_config(&config);
  sp_get_config(port, config);
  sp_get_config_baudrate(config, &baud);
  sp_get_config_parity(config, &parity);
  sp_free_config(config);
  printf("port %s open: %d baud, parity %s\n", sp_get_port_name(port), baud,
         parity == SP_PARITY_MARK ? "mark" : "NOT MARK");
  const unsigned char enq = 0x05;
  if (sp_blocking_write(port, &enq, 1, 1000) != 1) { printf("write failed\n"); return 5; }
  unsigned char answer[16];
  int got = sp_blocking_read(port, answer, sizeof answer, 2000);
  printf("answer (%d bytes):", got);
  for (int i = 0; i < got; ++i) printf(" %02x", answer[i]);
  printf("\n");
  sp_close(port);
  sp_free_port(port);
  return got > 0 ? 0 : 6;
}
