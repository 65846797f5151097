/* The anchor of `qorv show` as a whole process: libinih parses an INI file
 * and each entry is printed, "[SECTION]" when the section changes and
 * "KEY=VALUE" lines, through stdio's buffer.
 *
 *   qorv_ini_print FILE.ini */
#include <ini.h>
#include <stdio.h>
#include <string.h>

static char current[4096];

static int print_entry(void* user, const char* section, const char* key, const char* value) {
  (void)user;
  if (strcmp(section, current) != 0) {
    snprintf(current, sizeof current, "%s", section);
    fputc('[', stdout);
    fputs(section, stdout);
    fputs("]\n", stdout);
  }
  fputs(key, stdout);
  fputc('=', stdout);
  fputs(value, stdout);
  fputc('\n', stdout);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: qorv_ini_print FILE.ini\n", stderr);
    return 2;
  }
  if (ini_parse(argv[1], print_entry, NULL) != 0) {
    fprintf(stderr, "qorv_ini_print: cannot parse %s\n", argv[1]);
    return 1;
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
