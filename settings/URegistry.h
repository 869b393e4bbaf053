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

// Each field is read from the store in the constructor, a missing value as
// its key's default (the key table in URegistry.cpp).
class TTessellarReg final : public TKeyedRecord<TTessellarReg> {
public:
    TTessellarReg();
    ~TTessellarReg();

    // Outside their ranges these leave the field and throw EAbort.
    void SetSize(int value);              // 8..64
    void SetMove(int value);              // 1..10
    void SetWeight(int value);            // 1..99
    void SetImageChangeTime(int value);   // negative becomes 60

    std::uint8_t FileType{};
    QString BmpFileName;
    QString ImageFolderName;
    int Size{};
    int Move{};
    int Weight{};
    std::uint8_t UnitType{};              // a unit type, not the stored number
    bool BrightnessChange{};
    bool ShadeOff{};
    bool Shuffle{};
    bool TransType{};                     // true: plug-in conversion
    QString DllFileName;
    std::uint8_t MovePositionType{};      // 0 straight, 1 curve, 2 slide show
    int ImageChangeTime{};
};

} // namespace prismara
