#pragma once
// The source pictures that do not come from one named file: the picture the
// program draws at random, and a picture taken at random from a folder. No Qt
// here: this builds into prismara_pictures, which the render tool links too.

#include "platform/Picture.h"
#include "platform/Text.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace prismara {

// The stored "FileType": where the source picture comes from.
inline constexpr std::uint8_t ftRandomImage = 1;
inline constexpr std::uint8_t ftImageFile = 2;
inline constexpr std::uint8_t ftImageFolder = 3;

// No entry of the folder could be loaded as a picture.
inline constexpr Text NoPictureInFolder{"イメージファイルが存在しません。", "There is no picture file."};
class EImageShelfError : public std::runtime_error {
public:
    EImageShelfError() : std::runtime_error(std::string(NoPictureInFolder)) {}
};

// Draws 200 rounds of 15 circles or 15 squares in random colours over what the
// picture holds, at its present size (the saver makes it 640 x 480 first).
// Re-seeds the random generator from the clock first.
void DrawRandomPicture(Picture& picture);

class TImageShelf {
public:
    // Lists the folder. Entries whose extension names a picture format we read
    // (IsPictureFileName: .bmp, .jpg, .png, .webp, .heic, .avif, .tif, .gif and
    // their kin, in any case) become Folder + "/" + name; every other entry, subfolders, "."
    // and ".." included, stays under its bare name, which Pick tries relative
    // to the current directory.
    explicit TImageShelf(const std::string& Folder);

    // Loads a randomly chosen entry into picture: as a bitmap, else as JPEG,
    // else as PNG, else as the later formats (AllPictureFormats), whatever its
    // name says. An entry that fails them all is
    // dropped and another is drawn. Throws EImageShelfError when none is left;
    // picture is then unchanged.
    void Pick(Picture& picture);

    // Drops the entry that the last Pick loaded, so that no later Pick takes it
    // again: for a picture that loads but that the caller cannot use.
    void DropPicked();

    std::vector<std::string> Files;

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t picked_ = kNone;
};

// Fills the source picture the way the "FileType" setting says: 2 loads
// BmpFileName by its extension, 3 picks from ImageFolderName, anything else
// draws the random picture at 640 x 480 whatever the screen. The errors of the
// picture loader (PictureError) and of the shelf pass to the caller.
void FillSourcePicture(std::uint8_t FileType, const std::string& BmpFileName, const std::string& ImageFolderName,
                       Picture& picture);

} // namespace prismara
