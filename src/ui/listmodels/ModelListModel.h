#pragma once

#include "conversation/ChatViewModel.h"
#include "listmodels/SyncedListModel.h"
#include "models/ModelType.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class AppConfig;

// The catalogue the user picks a model from: with a controller, the models
// of the conversation on screen (its own service's); without one, the
// current service's.
class ModelListModel : public SyncedListModel<ModelType> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::ChatViewModel* controller READ controller WRITE setController NOTIFY controllerChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, DisplayNameRole, FullNameRole, IconNameRole, IsMultimodalRole };

    explicit ModelListModel(QObject* parent = nullptr);
    ModelListModel(AppConfig& config, QObject* parent = nullptr);

    ChatViewModel* controller() const { return m_controller; }
    void setController(ChatViewModel* controller);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void controllerChanged();

protected:
    bool sameFields(const ModelType& a, const ModelType& b) const override;

private:
    void sync();
    AppConfig& m_config;
    QPointer<ChatViewModel> m_controller;
};

}  // namespace quorvel
