#pragma once
// Every text the picture loader can show the user, in one table that the code
// and its tests share. The user of the saver reads Japanese: a sentence is
// Japanese, and what a library says for itself (libjpeg, libpng, libwebp,
// libheif, libtiff, giflib, the system)
// follows in full-width parentheses as a detail. File names stand in 「」.
// %1, %2, ... are filled in by Fill.

#include <initializer_list>
#include <string>
#include <string_view>

namespace prismara::texts {

// "%1" .. "%9" replaced by the arguments in order; a number without an
// argument stays as it is written.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args);

// --- Reading the file -------------------------------------------------------
inline constexpr std::string_view NoPictureFile = "画像ファイルが指定されていません。";
inline constexpr std::string_view PictureFileMissing = "画像ファイル「%1」が見つかりません。";
inline constexpr std::string_view PictureFileCannotOpen = "画像ファイル「%1」を開けません。（%2）";
inline constexpr std::string_view PictureFileCannotRead = "画像ファイル「%1」を読み込めません。（%2）";
inline constexpr std::string_view PictureIsFolder = "「%1」はフォルダです。画像ファイルを指定してください。";
inline constexpr std::string_view PictureNotRegular = "「%1」は通常のファイルではありません。";
inline constexpr std::string_view PictureFileTooLarge =
    "画像ファイル「%1」が大きすぎます。読み込めるファイルは %2 バイトまでです。";
inline constexpr std::string_view PictureWrongExtension =
    "「%1」は読み込める画像ファイルではありません。\r\n"
    "ファイル名の終わりを次のどれかにしてください（.bmp .jpg .jpeg .png .webp .heic .heif .avif .tif .tiff .gif）";
// The first line of every decoding failure; the decoder's own text follows on
// the next line.
inline constexpr std::string_view PictureCannotDecode = "画像ファイル「%1」を読み込めません。";

// --- Sizes, for every format (%1 is the format name) -------------------------
inline constexpr std::string_view PictureHasNoPixels = "%1 画像の大きさ %2 × %3 にはピクセルがありません。";
inline constexpr std::string_view PictureTooLarge =
    "%1 画像が大きすぎます。%2 × %3 で %4 ピクセルありますが、読み込めるのは %5 ピクセルまでです。";
// A picture asked to take a size past the bound, outside any file.
inline constexpr std::string_view PictureSizeRefused =
    "画像の大きさ %1 × %2 は扱えません。幅と高さは 0 以上、ピクセルの数は %3 までです。";

// --- What the byte reader says about a file that ends early --------------------
inline constexpr std::string_view FileEndsInside =
    "%1 ファイルが%2の途中で終わっています（位置 %3 で %4 バイト必要、残りは %5 バイト）。";
inline constexpr std::string_view FileEndsBefore =
    "%1 ファイルが%2より前で終わっています（位置 %3、ファイルは %4 バイト）。";
inline constexpr std::string_view SectionFile = "ファイル";
inline constexpr std::string_view SectionFileHeader = "ファイルヘッダ";
inline constexpr std::string_view SectionInfoHeader = "情報ヘッダ";
inline constexpr std::string_view SectionColourMasks = "カラーマスク";
inline constexpr std::string_view SectionPalette = "パレット";
inline constexpr std::string_view SectionPixelData = "画素データ";
inline constexpr std::string_view SectionRleData = "RLE 画素データ";

// --- BMP ----------------------------------------------------------------------
inline constexpr std::string_view BmpNotBm = "BMP ファイルが「BM」で始まっていません。";
inline constexpr std::string_view BmpUnknownHeader = "BMP 情報ヘッダの長さ %1 バイトは、知られたどの版とも違います。";
inline constexpr std::string_view BmpWidthNotPositive = "BMP 画像の幅 %1 が正の数ではありません。";
inline constexpr std::string_view BmpHeightZero = "BMP 画像の高さが 0 です。";
inline constexpr std::string_view BmpPlanes = "BMP プレーン数が %1 です（1 でなければなりません）。";
inline constexpr std::string_view BmpCompression = "BMP 圧縮方式（%1）には対応していません。";
inline constexpr std::string_view Bmp64Bits = "BMP 1 ピクセル 64 ビットの画像には対応していません。";
inline constexpr std::string_view BmpBitCount = "BMP 1 ピクセル %1 ビットは使えません（%2）。";
inline constexpr std::string_view BmpBitsRgb = "圧縮なしは 1、2、4、8、16、24、32";
inline constexpr std::string_view BmpBitsRle8 = "RLE8 は 8";
inline constexpr std::string_view BmpBitsRle4 = "RLE4 は 4";
inline constexpr std::string_view BmpBitsRle24 = "RLE24 は 24";
inline constexpr std::string_view BmpBitsMasked = "カラーマスク付きは 16、32";
inline constexpr std::string_view BmpRleTopDown = "BMP RLE の画像が上から下の行順で書かれています（RLE では許されません）。";
inline constexpr std::string_view BmpMaskNotOneRun = "BMP %1のマスクのビットが続いていません。";
inline constexpr std::string_view BmpMaskPastPixel = "BMP %1のマスクが 1 ピクセルの %2 ビットをはみ出しています。";
inline constexpr std::string_view BmpMasksOverlap = "BMP %1と%2のマスクが重なっています。";
inline constexpr std::string_view ChannelRed = "赤";
inline constexpr std::string_view ChannelGreen = "緑";
inline constexpr std::string_view ChannelBlue = "青";
inline constexpr std::string_view ChannelAlpha = "アルファ";
inline constexpr std::string_view BmpPixelOffset = "BMP 画素データの位置 %1 が %2 から %3 の範囲の外です。";
inline constexpr std::string_view BmpPaletteEmpty = "BMP パレットが空です。";
inline constexpr std::string_view BmpPaletteTooLong =
    "BMP パレットの %1 色のうち、画素データの前に入るのは %2 色だけです。";
inline constexpr std::string_view BmpPixelsCutShort = "BMP 画素データが足りません。%1 バイト必要ですが、%2 バイトしかありません。";
inline constexpr std::string_view BmpRlePastTop = "BMP RLE データが画像の一番上の行を越えています。";
inline constexpr std::string_view BmpRlePastRow = "BMP RLE データが行 %1（一番下の行が 0）の終わりを越えています。";
inline constexpr std::string_view BmpRleNoEnd = "BMP RLE データが画像の終わりの印より前で切れています。";
inline constexpr std::string_view BmpRleDeltaOutside = "BMP RLE データの移動が画像の外に出ています。";

// --- JPEG ---------------------------------------------------------------------
inline constexpr std::string_view JpegEmpty = "JPEG ファイルが空です。";
inline constexpr std::string_view JpegNotJpeg = "JPEG ファイルではありません（libjpeg: %1）。";
inline constexpr std::string_view JpegCutShort = "JPEG ファイルが途中で切れています（libjpeg: %1）。";
inline constexpr std::string_view JpegDamaged = "JPEG データが壊れているか、対応していない形式です（libjpeg: %1）。";
inline constexpr std::string_view JpegTooManyScans = "JPEG ファイルのスキャンが %1 を超えています。";

// --- PNG ----------------------------------------------------------------------
inline constexpr std::string_view PngNoSignature = "PNG ファイルが PNG のシグネチャで始まっていません。";
inline constexpr std::string_view PngCutShort = "PNG ファイルが途中で切れています。";
inline constexpr std::string_view PngDamaged = "PNG データが壊れているか、対応していない形式です（libpng: %1）。";
inline constexpr std::string_view PngNoReader = "PNG を読む準備ができません。";
inline constexpr std::string_view PngEmptyPicture = "空の画像は PNG「%1」に保存できません。";
inline constexpr std::string_view PngCannotWrite = "PNG「%1」を書き込めません（%2）。";

// --- WebP ---------------------------------------------------------------------
inline constexpr std::string_view WebpNoSignature = "WebP ファイルが「RIFF」と「WEBP」で始まっていません。";
inline constexpr std::string_view WebpCutShort = "WebP ファイルが途中で切れています。";
inline constexpr std::string_view WebpDamaged = "WebP データが壊れているか、対応していない形式です（libwebp: %1）。";
inline constexpr std::string_view WebpNoFrame = "WebP アニメーションに画像がありません。";

// --- HEIF: HEIC and AVIF (%1 is the format name) ---------------------------------
inline constexpr std::string_view HeifNoSignature = "HEIF ファイルが「ftyp」ボックスで始まっていません。";
inline constexpr std::string_view HeifCutShort = "%1 ファイルが途中で切れています（libheif: %2）。";
inline constexpr std::string_view HeifDamaged = "%1 データが壊れているか、対応していない形式です（libheif: %2）。";
inline constexpr std::string_view HeifNoDecoder = "%1 画像を復号するデコーダがありません（libheif: %2）。";
inline constexpr std::string_view HeifOutOfMemory = "%1 画像を復号するメモリが足りません。";

// --- TIFF ---------------------------------------------------------------------
inline constexpr std::string_view TiffNoSignature = "TIFF ファイルが「II」または「MM」のバイト順の印で始まっていません。";
inline constexpr std::string_view TiffCutShort = "TIFF ファイルが途中で切れています（libtiff: %1）。";
inline constexpr std::string_view TiffDamaged = "TIFF データが壊れているか、対応していない形式です（libtiff: %1）。";

// --- GIF ----------------------------------------------------------------------
inline constexpr std::string_view GifNoSignature = "GIF ファイルが「GIF87a」または「GIF89a」で始まっていません。";
inline constexpr std::string_view GifCutShort = "GIF ファイルが途中で切れています。";
inline constexpr std::string_view GifDamaged = "GIF データが壊れているか、対応していない形式です（giflib: %1）。";
inline constexpr std::string_view GifNoFrame = "GIF ファイルに画像がありません。";
inline constexpr std::string_view GifNoPalette = "GIF 画像に色のパレットがありません。";

} // namespace prismara::texts
