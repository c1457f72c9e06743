/*
 * Reports whether any video input exists by asking the media devices on every read, and relays
 * their change notice as hasCameraChanged.
 */
#include "attachments/CameraAvailability.h"

#include <QCameraDevice>
#include <QMediaDevices>

namespace quorvel {

CameraAvailability::CameraAvailability(QObject* parent) : QObject(parent), m_devices(new QMediaDevices(this))
{
    connect(m_devices, &QMediaDevices::videoInputsChanged, this, &CameraAvailability::hasCameraChanged);
}

bool CameraAvailability::hasCamera() const
{
    return !QMediaDevices::videoInputs().isEmpty();
}

}  // namespace quorvel
