/*
 * Asks the three openers in turn and returns the first source, so notes holds lines only for the
 * openers passed over.
 */
#include "host/idle/IdleSource.h"

namespace prismara {

std::unique_ptr<TIdleSource> ChooseIdleSource(QStringList& notes)
{
    using Opener = std::unique_ptr<TIdleSource> (*)(QString&);
    for (const Opener open : {&OpenMutterIdleSource, &OpenWaylandIdleSource, &OpenX11IdleSource}) {
        QString note;
        if (auto source = open(note))
            return source;
        notes << note;
    }
    return nullptr;
}

} // namespace prismara
