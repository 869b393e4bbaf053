#pragma once
// Every text of the engine that the user reads, in Japanese and in English
// (Text): the messages of the error codes and the details that follow them.
// A detail is a whole phrase with numbered places (texts::Fill), so that a
// translation can order it as its language wants.

#include "platform/PictureTexts.h"
#include "platform/Text.h"

#include <array>

namespace prismara::texts {

// The fixed messages of the error codes 1 to 14, in the order of the codes.
inline constexpr std::array<Text, 14> ErrorMessages = {{
    {"切り出した画像が大きすぎます。", "The cut-out picture is too large."},
    {"切り出した画像が小さすぎます。", "The cut-out picture is too small."},
    {"切り出した画像サイズが指定された値と異なります。", "The cut-out picture's size differs from the size given."},
    {"切り出した画像サイズが奇数です(奇数不可)。", "The cut-out picture's size is odd (odd sizes are not allowed)."},
    {"元の画像が小さすぎます。\r\n(もっと大きな画像を設定してください)",
     "The source picture is too small.\r\n(Please choose a larger picture)"},
    {"変換方式が不正です。", "The conversion method is not valid."},
    {"DLLの呼び出しに失敗しました。", "The plug-in library could not be called."},
    {"関数が呼び出せませんでした。", "A function of the plug-in could not be called."},
    {"変換後のX方向のサイズが大きすぎます。", "The converted size in the X direction is too large."},
    {"変換後のY方向のサイズが大きすぎます。", "The converted size in the Y direction is too large."},
    {"取得元のX座標の値が切り出した画像をはみ出しています。", "A source X coordinate lies outside the cut-out picture."},
    {"取得元のY座標の値が切り出した画像をはみ出しています。", "A source Y coordinate lies outside the cut-out picture."},
    {"このDLLは使えません。", "This plug-in library cannot be used."},
    {"変換のタイプが不正です。", "The conversion's symmetry type is not valid."},
}};

// --- Details ----------------------------------------------------------------
inline constexpr Text InternalError{"プログラムの内部エラーです", "Internal error of the program"};
inline constexpr Text InternalErrorWith{"プログラムの内部エラーです（%1）", "Internal error of the program (%1)"};
// The plug-in's file, and the file with the reason it failed.
inline constexpr Text PluginFile{"ファイル[%1]", "file [%1]"};
inline constexpr Text PluginFileWhy{"ファイル[%1] %2", "file [%1] %2"};
inline constexpr Text PluginExport{"関数名[%1]", "function [%1]"};
inline constexpr Text PluginExportNotAFunction{"関数名[%1] 関数ではありません", "function [%1] is not a function"};
inline constexpr Text PluginValueOverLimit{"設定値[%1] 制限値[%2]", "value [%1] limit [%2]"};
inline constexpr Text PluginSymmetry{"変換タイプ[%1]", "conversion type [%1]"};
// Why the helper that calls the plug-in gave no answer.
inline constexpr Text SignalNumber{"シグナル%1", "signal %1"};
inline constexpr Text PluginForbidden{
    "プラグインが許可されていない操作(ファイルへの書き込み、通信、プロセスの起動)をしたため停止しました(%1)",
    "the plug-in was stopped for an operation it may not do (writing files, networking, starting programs) (%1)"};
inline constexpr Text PluginCrashed{"プラグインが異常終了しました(%1)", "the plug-in ended abnormally (%1)"};
inline constexpr Text PluginExited{"プラグインが異常終了しました(終了コード%1)",
                                   "the plug-in ended abnormally (exit code %1)"};
inline constexpr Text PluginTimedOut{"プラグインが%1秒以内に応答しませんでした",
                                     "the plug-in did not answer within %1 seconds"};
inline constexpr Text PluginHostNotStarted{"プラグインを呼び出すプログラムを起動できませんでした",
                                           "the program that calls plug-ins could not be started"};
inline constexpr Text PluginHostMissing{"プラグインを呼び出すプログラム[%1]が見つかりません",
                                        "the program that calls plug-ins [%1] cannot be found"};
inline constexpr Text PluginNoWait{"プラグインの応答を待てませんでした", "the plug-in's answer could not be waited for"};
inline constexpr Text PluginCallCancelled{"プラグインの呼び出しを中断しました", "the call of the plug-in was broken off"};
inline constexpr Text PluginBadAnswer{"プラグインの応答が不正です", "the plug-in's answer is not valid"};
inline constexpr Text PluginAnswerTooLong{"プラグインの応答が不正です(長すぎます)",
                                          "the plug-in's answer is not valid (too long)"};
inline constexpr Text PluginOverrun{"プラグインが出力引数の外に書き込みました(%1)",
                                    "the plug-in wrote outside its output arguments (%1)"};
inline constexpr Text PluginNoSeccomp{"プラグインを安全に呼び出せませんでした(seccompが使えません)",
                                      "the plug-in could not be called safely (seccomp is not available)"};
inline constexpr Text PluginNoLandlock{"プラグインを安全に呼び出せませんでした(Landlockが使えません)",
                                       "the plug-in could not be called safely (Landlock is not available)"};

} // namespace prismara::texts
