#pragma once

#include "config/Service.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

class PreferenceStore;

// The configured services and the current one, kept in the preference file
// ("services", an array of records, and "currentServiceId"), and the run's
// own service that is never kept: the command line's host or the demo.
// Edits that the user makes are checked first; a refused edit changes
// nothing and gives the sentence that says why.
class ServiceList {
public:
    static inline const QString kServicesKey = QStringLiteral("services");
    static inline const QString kCurrentServiceIdKey = QStringLiteral("currentServiceId");
    // Where the single service of earlier versions kept its key.
    static inline const QString kLegacyKeyPreference = QStringLiteral("apiKey");

    explicit ServiceList(PreferenceStore& preferences);

    // Reads the saved services. Without a usable list (the first start, or a
    // list nobody can read) one service is made from builtInHost as the
    // single service of before: base path /v1, protocol responses, its key
    // where it always was, named after its host; it is saved at once.
    void load(const QString& builtInHost);

    // What the user can pick from: the run's own service first (alone when
    // it is exclusive), then the saved ones in order.
    QList<Service> offered() const;
    const QList<Service>& saved() const { return m_saved; }
    const Service* find(const QString& id) const;
    // By name (letter case aside) or by id.
    const Service* findByName(const QString& nameOrId) const;
    const Service& current() const;
    // Makes an offered service the current one; remember writes the choice
    // (never for the run's own service).
    bool setCurrent(const QString& id, bool remember);

    // A service for this run only, made current. While it has no key of
    // its own it uses lenderId's (empty: none); an exclusive one hides the
    // saved services for the run.
    void setRunService(const Service& service, const QString& lenderId, bool exclusive);
    const Service* runService() const { return m_run ? &*m_run : nullptr; }
    bool isExclusive() const { return m_run && m_exclusive; }
    bool isRunService(const QString& id) const { return m_run && m_run->id == id; }
    // The service whose key the run's own service uses while it has none of
    // its own; empty for every other service.
    QString lender(const QString& id) const;
    // Saves the run's own service under name, with its id; it stays current
    // for the run. Nothing or the sentence that says why not.
    std::optional<QString> keepRunService(const QString& name);
    // The run's own service is gone; the remembered service is current again.
    void dropRunService();

    // Adds a service (an id is given to one without); nothing or the sentence.
    std::optional<QString> add(Service& service);
    // Replaces the service with the same id.
    std::optional<QString> update(const Service& service);
    std::optional<QString> remove(const QString& id);
    std::optional<QString> nameProblem(const QString& id, const QString& name) const;

    // What a client learned about an automatic service.
    void setResolvedProtocol(const QString& id, std::optional<ServiceProtocol> protocol);
    void setImageModel(const QString& id, const QString& modelId, bool acceptsImages);
    void setNeedsKey(const QString& id, bool needsKey);

private:
    Service* findMutable(const QString& id);
    void save();

    PreferenceStore& m_preferences;
    QList<Service> m_saved;
    std::optional<Service> m_run;
    QString m_runLender;
    bool m_exclusive = false;
    QString m_currentId;
};

}  // namespace quorvel
