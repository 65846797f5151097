// Writes the bundled example containers into a folder:
//   sample.qorv     compressed, no pass
//   scrambled.qorv  compressed and scrambled, with the pass in scrambled.pass
// The committed files are exactly what this program writes; a test holds
// them to it.
#include <iconv.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "qorv/writer.h"

namespace {

// Section names and texts are stored in code page 932, as the viewer shows them.
std::string ToCp932(std::string_view utf8) {
  iconv_t converter = iconv_open("CP932", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  // Two output bytes for each input byte always suffice, since code page 932 takes at most two
  // bytes a character and UTF-8 at least one. The six UTF-8 bytes of 全般 give a buffer of 12, of
  // which four are used.
  std::string out(utf8.size() * 2, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (result == static_cast<std::size_t>(-1)) return {};
  // iconv has lowered outLeft by what it wrote, so the difference is the converted length: 12 - 8
  // = 4 for 全般.
  out.resize(out.size() - outLeft);
  return out;
}

// What AddSection returns is how the later calls name the section that an entry goes into. ASCII
// names and texts go in unconverted, as their bytes are the same in code page 932.
qorv::ByteBuffer SampleBody() {
  qorv::BodyBuilder body;
  const std::uint32_t general = body.AddSection(ToCp932("全般"));
  const std::uint32_t display = body.AddSection(ToCp932("表示"));
  const std::uint32_t network = body.AddSection("Network");
  const std::uint32_t paths = body.AddSection("paths");
  body.AddText(general, "Title", ToCp932("サンプル設定"));
  body.AddInt(general, "Version", 3);
  body.AddText(general, "Owner", ToCp932("山田 太郎"));
  body.AddInt(display, "Width", 1280);
  body.AddInt(display, "Height", 720);
  body.AddReal(display, "Scale", 1.25);
  body.AddText(display, "Font", ToCp932("ＭＳ ゴシック"));
  body.AddText(network, "Host", "example.org");
  body.AddInt(network, "Port", 8080);
  body.AddReal(network, "Timeout", 2.5);
  body.AddInt(network, "Offset", -42);
  body.AddText(paths, "Data", "C:\\QORV\\data");
  body.AddText(paths, "Logs", "C:\\QORV\\logs");
  body.AddText(paths, "Cache", "C:\\QORV\\cache");
  return body.Build();
}

qorv::ByteBuffer ScrambledBody() {
  qorv::BodyBuilder body;
  const std::uint32_t account = body.AddSection(ToCp932("アカウント"));
  const std::uint32_t server = body.AddSection("Server");
  body.AddText(account, "User", "taro");
  body.AddInt(account, "Level", 12);
  body.AddReal(account, "Balance", 1234.5);
  body.AddText(server, "Address", "10.0.0.7");
  body.AddInt(server, "Port", 5432);
  return body.Build();
}

// One constant feeds both the container's options and scrambled.pass, so the two cannot drift
// apart.
constexpr std::string_view ScrambledPass = "sakura-2026";

bool Write(const std::string& folder, const char* name, const qorv::ByteBuffer& bytes) {
  const std::string path = folder + "/" + name;
  if (qorv::WriteFileBytes(path, bytes)) return true;
  std::fprintf(stderr, "make_examples: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];

  qorv::ContainerOptions plain;
  plain.compress = true;
  plain.marker = 0xFE;
  // Copied after compress and marker are set, so both containers share those settings.
  qorv::ContainerOptions scrambled = plain;
  scrambled.scramble = true;
  scrambled.pass = ScrambledPass;

  // The newline belongs to the text file alone; the container gets the pass without it.
  const std::string pass = std::string(ScrambledPass) + "\n";
  // The chain stops at the first failure: later containers are not even built, while files already
  // written stay in the folder.
  const bool ok =
      Write(folder, "sample.qorv", qorv::WriteContainer(SampleBody(), plain)) &&
      Write(folder, "scrambled.qorv", qorv::WriteContainer(ScrambledBody(), scrambled)) &&
      Write(folder, "scrambled.pass", qorv::ByteBuffer(pass.begin(), pass.end()));
  return ok ? 0 : 1;
}
