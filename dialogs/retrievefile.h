// The program's own file chooser: not modal, one instance, hands a path to a waiting command.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QWidget>

namespace duo {

class retrievefile : public QWidget {
    Q_OBJECT
public:
    // The single instance, created and loaded on first reference.
    static retrievefile* instance();
    // True while an instance exists (a cancel discards it).
    static bool exists();

    void SETOpenRetrieveFile(const QString& pattern);
    void SETSaveRetrieveFile(const QString& pattern);

    std::int16_t retrievefile_chosen = 0;
    QString retrievefile_filepick;
    QString retrievefile_pathpick;
    QString retrievefile_pathonly;
    QString retrievefile_fileext;

signals:
    // A request ended: confirmed, cancelled or closed from the frame.
    void requestEnded();

private:
    explicit retrievefile(QWidget* parent = nullptr);
};

// One request by the caller protocol: prepare with pattern (open or save), show, wait
// while other events run, take the answer. Empty when the user cancelled or closed the
// chooser, or when another command's request is still open (the chooser is then brought
// to the front and nothing else happens).
struct FileChoice {
    QString path; // retrievefile_pathpick
    QString name; // retrievefile_filepick
};
enum class ChooserMode { Open, Save };
[[nodiscard]] std::optional<FileChoice> askForFile(ChooserMode mode, const QString& pattern);

} // namespace duo
