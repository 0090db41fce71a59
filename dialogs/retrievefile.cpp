#include "retrievefile.h"

namespace duo {

namespace {
retrievefile* g_instance = nullptr;
}

retrievefile::retrievefile(QWidget* parent) : QWidget(parent) {}

retrievefile* retrievefile::instance()
{
    if (!g_instance)
        g_instance = new retrievefile;
    return g_instance;
}

bool retrievefile::exists()
{
    return g_instance != nullptr;
}

void retrievefile::SETOpenRetrieveFile(const QString&) {}
void retrievefile::SETSaveRetrieveFile(const QString&) {}

std::optional<FileChoice> askForFile(ChooserMode, const QString&)
{
    return std::nullopt;
}

} // namespace duo
