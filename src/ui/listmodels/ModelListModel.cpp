/*
 * Lists the models to pick from by handing a list to SyncedListModel, which replays the changes
 * keyed by model id. With a controller set, the source is the current conversation's models and
 * its currentChatModelsChanged triggers a sync. Without one, the source is the configuration's
 * available models. availableModelsChanged also always triggers a sync, and when a controller is
 * set that sync reads the controller's list again.
 */
#include "listmodels/ModelListModel.h"

#include "config/AppConfig.h"

namespace quorvel {

ModelListModel::ModelListModel(QObject* parent) : ModelListModel(AppConfig::shared(), parent) {}

ModelListModel::ModelListModel(AppConfig& config, QObject* parent) : SyncedListModel<ModelType>(parent), m_config(config)
{
    connect(&m_config, &AppConfig::availableModelsChanged, this, &ModelListModel::sync);
    // The first sync fills the rows, so the model is populated before any view attaches.
    sync();
}

void ModelListModel::setController(ChatViewModel* controller)
{
    if (controller == m_controller)
        return;
    if (m_controller)
        m_controller->disconnect(this);
    m_controller = controller;
    if (m_controller)
        connect(m_controller, &ChatViewModel::currentChatModelsChanged, this, &ModelListModel::sync);
    // Syncs even when the controller is cleared, which switches the rows back to the
    // configuration's list.
    sync();
    emit controllerChanged();
}

void ModelListModel::sync()
{
    syncTo(m_controller ? m_controller->currentChatModels() : m_config.availableModels(),
           [](const ModelType& m) { return m.id; });
}

bool ModelListModel::sameFields(const ModelType& a, const ModelType& b) const
{
    // Lets SyncedListModel report an entry whose shown fields changed, even when its records
    // compare equal.
    return a.displayName == b.displayName && a.fullName == b.fullName && a.iconName == b.iconName &&
           a.isMultimodal == b.isMultimodal;
}

QVariant ModelListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= items().size())
        return {};
    const ModelType& m = items()[index.row()];
    switch (role) {
    case IdRole: return m.id;
    // DisplayRole and DisplayNameRole give the same text.
    case Qt::DisplayRole:
    case DisplayNameRole: return m.displayName;
    case FullNameRole: return m.fullName;
    case IconNameRole: return m.iconName;
    case IsMultimodalRole: return m.isMultimodal;
    default: return {};
    }
}

QHash<int, QByteArray> ModelListModel::roleNames() const
{
    return {{IdRole, "modelId"},
            {DisplayNameRole, "displayName"},
            {FullNameRole, "fullName"},
            {IconNameRole, "iconName"},
            {IsMultimodalRole, "isMultimodal"}};
}

}  // namespace quorvel
