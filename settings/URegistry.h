#pragma once
// The main settings record, group "Settings" of the key store. Its life is
// every record's (TStoredRecord):
//
// the record loads in its constructor; a failed load throws ERegistryError out
// of the constructor, so no record exists that could write its half-read
// fields back. The destructor writes the fields back (as the holders expect)
// but never throws: a failure there goes to standard error. A holder that must
// report a failure at the end calls Close() first, which writes back and
// throws, and after which the destructor writes nothing more.
//
// Save() (the dialogs' OK and Update) and the write-back at the end (Close()
// or the destructor) write what the record read, normalised, and what it
// changed itself, but leave alone a value that another writer stored after
// the record read it (a dialog's OK while a preview runs, or while a second
// dialog is open), unless the record changed that value too.

#include "pictures/UImageShelf.h"
#include "settings/StoredRecord.h"

#include <QString>

#include <cstdint>

namespace prismara {

// ftRandomImage, ftImageFile, ftImageFolder: pictures/UImageShelf.h, which the
// record shares with everything that fills a source picture.

class TTessellarReg final : public TStoredRecord {
public:
    TTessellarReg();
    ~TTessellarReg();

    // Outside their ranges these leave the field and throw EAbort.
    void SetSize(int value);              // 8..64
    void SetMove(int value);              // 1..10
    void SetWeight(int value);            // 1..99
    void SetImageChangeTime(int value);   // negative becomes 60

    std::uint8_t FileType = ftRandomImage;
    QString BmpFileName;
    QString ImageFolderName;
    int Size = 8;
    int Move = 3;
    int Weight = 1;
    std::uint8_t UnitType = 1;            // a unit type, not the stored number
    bool BrightnessChange = false;
    bool ShadeOff = false;
    bool Shuffle = false;
    bool TransType = false;               // true: plug-in conversion
    QString DllFileName;
    std::uint8_t MovePositionType = 0;    // 0 straight, 1 curve, 2 slide show
    int ImageChangeTime = 60;

private:
    TRecordTexts Texts() const override;
};

} // namespace prismara
