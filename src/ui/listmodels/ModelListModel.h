#pragma once

#include "models/ModelType.h"
#include "listmodels/SyncedListModel.h"

#include <QtQml/qqmlregistration.h>

namespace quorvel {

class AppConfig;

// The catalogue the user picks a model from.
class ModelListModel : public SyncedListModel<ModelType> {
    Q_OBJECT
    QML_ELEMENT
public:
    enum Role { IdRole = Qt::UserRole + 1, DisplayNameRole, FullNameRole, IconNameRole, IsMultimodalRole };

    explicit ModelListModel(QObject* parent = nullptr);
    ModelListModel(AppConfig& config, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    bool sameFields(const ModelType& a, const ModelType& b) const override;

private:
    void sync();
    AppConfig& m_config;
};

}  // namespace quorvel
