/*
 * Holds the wording of picture loading and PNG saving failures as compile-time constants, from
 * which the throwing function builds the message of a PictureError. A text without placeholders is
 * turned straight into a string, while the others go through Fill as a pattern. Problems met while
 * opening or reading a file are reported on their own, whereas a decoder's text leaves
 * LoadPictureAs as the second line under PictureCannotDecode. Some entries are mere words, such as
 * section and channel names, made to stand inside the sentences near them. Arguments are matched
 * by position alone, so renumbering a placeholder in one language means changing the other
 * language and the callers too.
 */
#pragma once
// Every text the picture loader can show the user, in one table that the code
// and its tests share, each in Japanese and in English (Text). A Japanese
// sentence gives what a library says for itself (libjpeg, libpng, libwebp,
// libheif, libtiff, giflib, the system) in full-width parentheses after it as
// a detail, and file names stand in 「」; the English keeps the parentheses and
// puts file names in quotation marks. %1, %2, ... are filled in by Fill.

#include "platform/Text.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace prismara::texts {

// "%1" .. "%9" replaced by the arguments in order; a number without an
// argument stays as it is written.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args);

// --- Reading the file -------------------------------------------------------
inline constexpr Text NoPictureFile{"画像ファイルが指定されていません。",
    "No picture file is given."};
// Chosen for ENOENT and also for ENOTDIR, so a path such as “a.png/b.png”, where a.png is a file,
// counts as missing too.
inline constexpr Text PictureFileMissing{"画像ファイル「%1」が見つかりません。",
    "The picture file “%1” cannot be found."};
// Takes the errors of open that do not mean a missing file, such as a refused permission; %2 is
// the strerror text of the errno saved right after the call.
inline constexpr Text PictureFileCannotOpen{"画像ファイル「%1」を開けません。（%2）",
    "The picture file “%1” cannot be opened. (%2)"};
// Serves a failed fstat as well as a failed read. An interrupted read is repeated and an early end
// of file is accepted, so neither leads here.
inline constexpr Text PictureFileCannotRead{"画像ファイル「%1」を読み込めません。（%2）",
    "The picture file “%1” cannot be read. (%2)"};
// Opening a folder read-only succeeds, so this is found by fstat afterwards. It is tested before
// PictureNotRegular, which would otherwise catch folders with its vaguer sentence.
inline constexpr Text PictureIsFolder{"「%1」はフォルダです。画像ファイルを指定してください。",
    "“%1” is a folder. Please give a picture file."};
inline constexpr Text PictureNotRegular{"「%1」は通常のファイルではありません。",
    "“%1” is not a regular file."};
// %2 is the limit, not the file's size: 512 × 1024 × 1024 is shown as 536870912. A file of exactly
// that size still passes.
inline constexpr Text PictureFileTooLarge{"画像ファイル「%1」が大きすぎます。読み込めるファイルは %2 バイトまでです。",
    "The picture file “%1” is too large. Files of up to %2 bytes can be read."};
// The endings are written out in both languages and must match kEndings in FormatOfName, or the
// advice goes stale when a format is added. LoadPictureFile settles the format before opening
// anything, so a missing “x.txt” gets this text and not PictureFileMissing.
inline constexpr Text PictureWrongExtension{"「%1」は読み込める画像ファイルではありません。\r\n"
    "ファイル名の終わりを次のどれかにしてください（.bmp .jpg .jpeg .png .webp .heic .heif .avif .tif .tiff .gif）",
    "“%1” is not a picture file that can be read.\r\n"
    "Please give the file name one of these endings (.bmp .jpg .jpeg .png .webp .heic .heif .avif .tif .tiff .gif)"};
// The first line of every decoding failure; the decoder's own text follows on
// the next line.
inline constexpr Text PictureCannotDecode{"画像ファイル「%1」を読み込めません。",
    "The picture file “%1” cannot be read."};

// --- Sizes, for every format (%1 is the format name) -------------------------
inline constexpr Text PictureHasNoPixels{"%1 画像の大きさ %2 × %3 にはピクセルがありません。",
    "The %1 picture's size %2 × %3 has no pixels."};
// %4 is the product of %2 and %3, so 20000 × 10000 is reported as 200000000 pixels, and %5 is the
// bound it is held against.
inline constexpr Text PictureTooLarge{"%1 画像が大きすぎます。%2 × %3 で %4 ピクセルありますが、読み込めるのは %5 ピクセルまでです。",
    "The %1 picture is too large. It has %4 pixels at %2 × %3, but at most %5 pixels can be read."};
// A picture asked to take a size past the bound, outside any file.
inline constexpr Text PictureSizeRefused{"画像の大きさ %1 × %2 は扱えません。幅と高さは 0 以上、ピクセルの数は %3 までです。",
    "A picture size of %1 × %2 cannot be handled. Width and height must be 0 or more, and the pixels at most %3."};

// --- What the byte reader says about a file that ends early --------------------
inline constexpr Text FileEndsInside{"%1 ファイルが%2の途中で終わっています（位置 %3 で %4 バイト必要、残りは %5 バイト）。",
    "The %1 file ends inside the %2 (at offset %3, %4 bytes needed, %5 bytes left)."};
// Takes four arguments where FileEndsInside takes five: %4 is the file's whole length here but the
// bytes needed there, so the argument lists are not interchangeable.
inline constexpr Text FileEndsBefore{"%1 ファイルが%2より前で終わっています（位置 %3、ファイルは %4 バイト）。",
    "The %1 file ends before the %2 (at offset %3, the file has %4 bytes)."};
// The section names fit %2 of the two sentences above. The English ones are lower case and have no
// article because the sentence already supplies “the”.
inline constexpr Text SectionFile{"ファイル",
    "file"};
inline constexpr Text SectionFileHeader{"ファイルヘッダ",
    "file header"};
inline constexpr Text SectionInfoHeader{"情報ヘッダ",
    "info header"};
inline constexpr Text SectionColourMasks{"カラーマスク",
    "colour masks"};
inline constexpr Text SectionPalette{"パレット",
    "palette"};
inline constexpr Text SectionPixelData{"画素データ",
    "pixel data"};
inline constexpr Text SectionRleData{"RLE 画素データ",
    "RLE pixel data"};

// --- BMP ----------------------------------------------------------------------
inline constexpr Text BmpNotBm{"BMP ファイルが「BM」で始まっていません。",
    "The BMP file does not begin with “BM”."};
inline constexpr Text BmpUnknownHeader{"BMP 情報ヘッダの長さ %1 バイトは、知られたどの版とも違います。",
    "The BMP info header's length of %1 bytes matches no known version."};
inline constexpr Text BmpWidthNotPositive{"BMP 画像の幅 %1 が正の数ではありません。",
    "The BMP picture's width %1 is not a positive number."};
inline constexpr Text BmpHeightZero{"BMP 画像の高さが 0 です。",
    "The BMP picture's height is 0."};
inline constexpr Text BmpPlanes{"BMP プレーン数が %1 です（1 でなければなりません）。",
    "The BMP plane count is %1 (it must be 1)."};
inline constexpr Text BmpCompression{"BMP 圧縮方式（%1）には対応していません。",
    "The BMP compression method (%1) is not supported."};
inline constexpr Text Bmp64Bits{"BMP 1 ピクセル 64 ビットの画像には対応していません。",
    "BMP pictures of 64 bits per pixel are not supported."};
// %2 is one of the BmpBits fragments below, picked by compression method: 3 bits without
// compression reads “cannot have 3 bits per pixel (uncompressed: 1, 2, 4, 8, 16, 24, 32)”.
inline constexpr Text BmpBitCount{"BMP 1 ピクセル %1 ビットは使えません（%2）。",
    "BMP pictures cannot have %1 bits per pixel (%2)."};
inline constexpr Text BmpBitsRgb{"圧縮なしは 1、2、4、8、16、24、32",
    "uncompressed: 1, 2, 4, 8, 16, 24, 32"};
inline constexpr Text BmpBitsRle8{"RLE8 は 8",
    "RLE8: 8"};
inline constexpr Text BmpBitsRle4{"RLE4 は 4",
    "RLE4: 4"};
inline constexpr Text BmpBitsRle24{"RLE24 は 24",
    "RLE24: 24"};
inline constexpr Text BmpBitsMasked{"カラーマスク付きは 16、32",
    "with colour masks: 16, 32"};
inline constexpr Text BmpRleTopDown{"BMP RLE の画像が上から下の行順で書かれています（RLE では許されません）。",
    "The BMP RLE picture is written with its rows top down (RLE does not allow that)."};
// %1 is a channel word from below. A mask of 0x07E0 is one run of bits, while 0xF0F0 is two and
// fits this complaint.
inline constexpr Text BmpMaskNotOneRun{"BMP %1のマスクのビットが続いていません。",
    "The bits of the BMP %1 mask do not run together."};
inline constexpr Text BmpMaskPastPixel{"BMP %1のマスクが 1 ピクセルの %2 ビットをはみ出しています。",
    "The BMP %1 mask reaches past the %2 bits of a pixel."};
// Masks of 0xF800 and 0x0FE0, for example, share the bit 0x0800, which would then belong to two
// channels.
inline constexpr Text BmpMasksOverlap{"BMP %1と%2のマスクが重なっています。",
    "The BMP %1 and %2 masks overlap."};
// The channel words fill the mask sentences above. The Japanese patterns put the particle directly
// after the placeholder, so these carry no spaces of their own.
inline constexpr Text ChannelRed{"赤",
    "red"};
inline constexpr Text ChannelGreen{"緑",
    "green"};
inline constexpr Text ChannelBlue{"青",
    "blue"};
inline constexpr Text ChannelAlpha{"アルファ",
    "alpha"};
inline constexpr Text BmpPixelOffset{"BMP 画素データの位置 %1 が %2 から %3 の範囲の外です。",
    "The BMP pixel data's offset %1 lies outside the range %2 to %3."};
inline constexpr Text BmpPaletteEmpty{"BMP パレットが空です。",
    "The BMP palette is empty."};
// %1 is the number of colours the palette should have and %2 the number there is room for: with
// four-byte entries, 256 colours need 1024 bytes, and a gap of 400 bytes holds 100.
inline constexpr Text BmpPaletteTooLong{"BMP パレットの %1 色のうち、画素データの前に入るのは %2 色だけです。",
    "Of the BMP palette's %1 colours only %2 fit before the pixel data."};
inline constexpr Text BmpPixelsCutShort{"BMP 画素データが足りません。%1 バイト必要ですが、%2 バイトしかありません。",
    "The BMP pixel data is short: %1 bytes are needed, but there are only %2."};
inline constexpr Text BmpRlePastTop{"BMP RLE データが画像の一番上の行を越えています。",
    "The BMP RLE data goes past the picture's top row."};
// Rows count upward from the bottom, so in a picture 100 rows high the top row is reported as 99.
inline constexpr Text BmpRlePastRow{"BMP RLE データが行 %1（一番下の行が 0）の終わりを越えています。",
    "The BMP RLE data goes past the end of row %1 (the bottom row is 0)."};
inline constexpr Text BmpRleNoEnd{"BMP RLE データが画像の終わりの印より前で切れています。",
    "The BMP RLE data stops before the picture's end mark."};
inline constexpr Text BmpRleDeltaOutside{"BMP RLE データの移動が画像の外に出ています。",
    "A move in the BMP RLE data leaves the picture."};

// --- JPEG ---------------------------------------------------------------------
inline constexpr Text JpegEmpty{"JPEG ファイルが空です。",
    "The JPEG file is empty."};
inline constexpr Text JpegNotJpeg{"JPEG ファイルではありません（libjpeg: %1）。",
    "This is not a JPEG file (libjpeg: %1)."};
inline constexpr Text JpegCutShort{"JPEG ファイルが途中で切れています（libjpeg: %1）。",
    "The JPEG file is cut short (libjpeg: %1)."};
inline constexpr Text JpegDamaged{"JPEG データが壊れているか、対応していない形式です（libjpeg: %1）。",
    "The JPEG data is damaged or in a form that is not supported (libjpeg: %1)."};
// %1 is the limit that was passed, not the number of scans in the file.
inline constexpr Text JpegTooManyScans{"JPEG ファイルのスキャンが %1 を超えています。",
    "The JPEG file has more than %1 scans."};

// --- PNG ----------------------------------------------------------------------
inline constexpr Text PngNoSignature{"PNG ファイルが PNG のシグネチャで始まっていません。",
    "The PNG file does not begin with the PNG signature."};
// DecodePng picks this when pngRead ran out of bytes and set cutShort. That flag is tested before
// PngDamaged, since libpng reports both cases through the same error path. Reading goes on to
// IEND, so a file that loses its tail after the last pixel also ends here.
inline constexpr Text PngCutShort{"PNG ファイルが途中で切れています。",
    "The PNG file is cut short."};
// %1 is the message pngError copied before its longjmp, cut to 199 characters by the buffer in
// PngMessage.
inline constexpr Text PngDamaged{"PNG データが壊れているか、対応していない形式です（libpng: %1）。",
    "The PNG data is damaged or in a form that is not supported (libpng: %1)."};
// Covers a null result from creating either the read struct or the info struct; no picture data
// has been consumed by then.
inline constexpr Text PngNoReader{"PNG を読む準備ができません。",
    "The PNG reader cannot be prepared."};
// The path form of SavePng tests for this before fopen, because mode “wb” would already have
// emptied an existing file.
inline constexpr Text PngEmptyPicture{"空の画像は PNG「%1」に保存できません。",
    "An empty picture cannot be saved to the PNG “%1”."};
// %2 is libpng's message when encoding failed, the system's error text when opening, flushing or
// closing failed, or the bare name png_create_info_struct when libpng could not be set up.
inline constexpr Text PngCannotWrite{"PNG「%1」を書き込めません（%2）。",
    "The PNG “%1” cannot be written (%2)."};

// --- WebP ---------------------------------------------------------------------
inline constexpr Text WebpNoSignature{"WebP ファイルが「RIFF」と「WEBP」で始まっていません。",
    "The WebP file does not begin with “RIFF” and “WEBP”."};
inline constexpr Text WebpCutShort{"WebP ファイルが途中で切れています。",
    "The WebP file is cut short."};
inline constexpr Text WebpDamaged{"WebP データが壊れているか、対応していない形式です（libwebp: %1）。",
    "The WebP data is damaged or of a kind that is not supported (libwebp: %1)."};
inline constexpr Text WebpNoFrame{"WebP アニメーションに画像がありません。",
    "The WebP animation has no picture."};

// --- HEIF: HEIC and AVIF (%1 is the format name) ---------------------------------
inline constexpr Text HeifNoSignature{"HEIF ファイルが「ftyp」ボックスで始まっていません。",
    "The HEIF file does not begin with an “ftyp” box."};
// The format name takes %1 in this section, which moves libheif's detail to %2; in the JPEG, TIFF
// and GIF texts the library's detail is %1.
inline constexpr Text HeifCutShort{"%1 ファイルが途中で切れています（libheif: %2）。",
    "The %1 file is cut short (libheif: %2)."};
inline constexpr Text HeifDamaged{"%1 データが壊れているか、対応していない形式です（libheif: %2）。",
    "The %1 data is damaged or of a kind that is not supported (libheif: %2)."};
// Kept apart from HeifDamaged because the file itself may be sound: which codecs libheif can
// decode depends on how it was built and which plugins it finds.
inline constexpr Text HeifNoDecoder{"%1 画像を復号するデコーダがありません（libheif: %2）。",
    "There is no decoder for the %1 picture (libheif: %2)."};
inline constexpr Text HeifOutOfMemory{"%1 画像を復号するメモリが足りません。",
    "There is not enough memory to decode the %1 picture."};

// --- TIFF ---------------------------------------------------------------------
inline constexpr Text TiffNoSignature{"TIFF ファイルが「II」または「MM」のバイト順の印で始まっていません。",
    "The TIFF file does not begin with the byte-order mark “II” or “MM”."};
inline constexpr Text TiffCutShort{"TIFF ファイルが途中で切れています（libtiff: %1）。",
    "The TIFF file is cut short (libtiff: %1)."};
inline constexpr Text TiffDamaged{"TIFF データが壊れているか、対応していない形式です（libtiff: %1）。",
    "The TIFF data is damaged or of a kind that is not supported (libtiff: %1)."};

// --- GIF ----------------------------------------------------------------------
inline constexpr Text GifNoSignature{"GIF ファイルが「GIF87a」または「GIF89a」で始まっていません。",
    "The GIF file does not begin with “GIF87a” or “GIF89a”."};
inline constexpr Text GifCutShort{"GIF ファイルが途中で切れています。",
    "The GIF file is cut short."};
inline constexpr Text GifDamaged{"GIF データが壊れているか、対応していない形式です（giflib: %1）。",
    "The GIF data is damaged or of a kind that is not supported (giflib: %1)."};
inline constexpr Text GifNoFrame{"GIF ファイルに画像がありません。",
    "The GIF file has no picture."};
// A GIF may carry one palette for the whole file and one for a single frame; pixels are indexes,
// so without either they have no colours.
inline constexpr Text GifNoPalette{"GIF 画像に色のパレットがありません。",
    "The GIF picture has no colour palette."};

} // namespace prismara::texts
