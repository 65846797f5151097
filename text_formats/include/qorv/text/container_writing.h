// What every front end that writes a container checks and hands the writer:
// the writer's options for a container's settings, and why a Document
// cannot be written at all.
#pragma once

#include <optional>
#include <string>

#include "qorv/codec.h"
#include "qorv/document.h"
#include "qorv/text/container_settings.h"
#include "qorv/writer.h"

namespace qorv::text {

// The writer's options that seal a body as settings say (the flag bytes
// included), with key folded in (none when its first byte is zero).
ContainerOptions OptionsFor(const ContainerSettings& settings, const PassKey& key);

// Why document cannot be written as a container, or nullopt: a section name
// or key longer than 255 bytes, or a text longer than its 32-bit size field
// holds. The body and the file, which no reader opens at 2 GiB or more, are
// the caller's to check once encoded.
std::optional<std::string> WhyNotWritable(const Document& document);

}  // namespace qorv::text
