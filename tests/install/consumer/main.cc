// Opens a container with the installed library and prints what the install
// test expects: the number of sections and one value.
#include <cstdio>

#include "qorv/document_table.h"
#include "qorv/refusal.h"
#include "qorv/value_text.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: consumer CONTAINER\n");
    return 2;
  }
  qorv::Refusal why;
  const qorv::DocumentHandle handle = qorv::OpenDocument(argv[1], "", why);
  if (handle < 0) {
    std::fprintf(stderr, "consumer: %s\n", qorv::DescribeRefusal(why).c_str());
    return 1;
  }
  const qorv::Document& document = *qorv::FindDocument(handle);
  std::printf("%zu sections\n", document.sections.size());
  std::printf("Port=%s\n", qorv::ValueText(document.sections.at("Network").at("Port"))->c_str());
  qorv::CloseDocument(handle);
  return 0;
}
