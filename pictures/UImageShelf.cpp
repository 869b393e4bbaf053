/*
 * Fills a picture from one of three sources: a named file, a random file of a folder, or randomly
 * drawn shapes. FillSourcePicture makes the choice by file type. For a folder it builds a
 * TImageShelf, whose constructor lists the entries and whose Pick draws among them until one
 * loads. The shelf remembers the index of that entry for DropPicked, so each erase has to leave
 * the index unset.
 */
#include "pictures/UImageShelf.h"

#include "pictures/StandardLibrary.h"
#include "platform/PictureIO.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cstddef>

namespace prismara {

void DrawRandomPicture(Picture& picture)
{
    Randomize();
    const int W = picture.width();
    const int H = picture.height();
    // 200 rounds of 15 shapes make 3000 in all. The radius is 5 to 14, and only the centres are
    // kept within the picture, so shapes may cross its edge.
    for (int round = 0; round < 200; ++round) {
        // The draws in this order: colour, radius, shape, then x before y for
        // each shape. Colours below 0x800000 keep blue at 127 or less.
        const Colour colour = static_cast<Colour>(Random(0x800000));
        const int R = Random(10) + 5;
        const int shape = Random(2);
        picture.brushColour = colour;
        picture.penColour = colour;
        for (int i = 0; i < 15; ++i) {
            const int x = Random(W);
            const int y = Random(H);
            const Rect box{x - R, y - R, x + R, y + R};
            if (shape == 0)
                picture.ellipse(box);
            else
                picture.fillRect(box);
        }
    }
}

TImageShelf::TImageShelf(const std::string& Folder)
{
    ListFolder(Folder, Files);
    for (std::size_t i = Files.size(); i-- > 0;) {
        if (IsPictureFileName(Files[i]))
            Files[i] = Folder + "/" + Files[i];
    }
}

void TImageShelf::Pick(Picture& picture)
{
    Randomize();
    picked_ = kNone;
    // Each pass either returns or erases the entry that failed in every format, so the loop ends.
    // A loaded entry stays on the shelf and can be drawn again until DropPicked removes it.
    while (!Files.empty()) {
        const std::size_t i = static_cast<std::size_t>(Random(static_cast<int>(Files.size())));
        const std::string& name = Files[i];
        // By content, not by name: a PNG file called .bmp still loads.
        for (const PictureFileFormat format : AllPictureFormats) {
            try {
                LoadPictureAs(name, format, picture);
                picked_ = i;
                return;
            } catch (const PictureError&) {
                // the next format, then the next entry
            }
        }
        // This ends the life of the reference held in name, which must not be used afterwards.
        Files.erase(Files.begin() + static_cast<std::ptrdiff_t>(i));
    }
    picked_ = kNone;
    throw EImageShelfError();
}

void TImageShelf::DropPicked()
{
    if (picked_ >= Files.size())
        return;
    Files.erase(Files.begin() + static_cast<std::ptrdiff_t>(picked_));
    // The erase moves later entries down: after dropping entry 1 of 3, index 1 would name the
    // former entry 2.
    picked_ = kNone;
}

void FillSourcePicture(std::uint8_t FileType, const std::string& BmpFileName, const std::string& ImageFolderName,
                       Picture& picture)
{
    switch (FileType) {
    case ftImageFile:
        LoadPictureFile(BmpFileName, picture);
        break;
    case ftImageFolder: {
        // The shelf lives for this one call, so the folder is listed anew each time. When nothing
        // in it loads, EImageShelfError passes to the caller.
        TImageShelf shelf(ImageFolderName);
        shelf.Pick(picture);
        break;
    }
    default:
        // The size has to be set first, because DrawRandomPicture takes its range of positions
        // from it.
        picture.setHeight(480);
        picture.setWidth(640);
        DrawRandomPicture(picture);
        break;
    }
}

} // namespace prismara
