/*
 * Drives a writer through a document in stored order: Begin once, each section's name before its
 * entries, then End once.
 */
#include "qorv/text/document_text_writer.h"

namespace qorv::text {

void WriteDocumentText(const Document& document, const ContainerSettings* settings,
                       DocumentTextWriter& writer) {
  writer.Begin(settings);
  for (const auto& [name, entries] : document.sections) {
    writer.Section(name);
    for (const auto& [key, value] : entries) writer.Entry(key, value.type, value.payload);
  }
  writer.End();
}

}  // namespace qorv::text
