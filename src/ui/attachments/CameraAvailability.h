#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QMediaDevices;

namespace quorvel {

// Whether the device has a camera, so the camera entry is offered only where
// it can work. Asked afresh on every read: device change notices do not
// arrive on every platform.
class CameraAvailability : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasCamera READ hasCamera NOTIFY hasCameraChanged)
public:
    explicit CameraAvailability(QObject* parent = nullptr);

    bool hasCamera() const;

signals:
    void hasCameraChanged();

private:
    QMediaDevices* m_devices = nullptr;
};

}  // namespace quorvel
