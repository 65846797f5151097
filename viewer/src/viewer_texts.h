// The viewer's own texts, as code page 932 bytes for the ANSI interfaces.
// Escapes keep the bytes exact whatever the compiler's source and execution
// character sets are.
#pragma once

namespace qorv::viewer {

// "ファイルが読み込めません"
inline constexpr char ErrorBoxText[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf"
    "\x82\xdc\x82\xb9\x82\xf1";

// "エラー"
inline constexpr char ErrorBoxCaption[] = "\x83\x47\x83\x89\x81\x5b";

// "Pass入力"
inline constexpr char PromptCaption[] = "Pass\x93\xfc\x97\xcd";

// "暗号化されています。Passを入力して下さい。"
inline constexpr char PromptMessage[] =
    "\x88\xc3\x8d\x86\x89\xbb\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7"
    "\x81\x42Pass\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2"
    "\x81\x42";

// Shown in IDC_PASS_SHOWN once for each character of the pass.
inline constexpr char PassMaskCharacter = '*';

}  // namespace qorv::viewer
