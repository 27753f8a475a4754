#pragma once

#include <QByteArray>
#include <QString>

namespace gui::common {

// Identity of one instrument, parsed from its "*idn?" reply. The reply text is the only
// persistent part: copies and assignments parse it again. Valid exactly when the reply text
// is not empty.
class ScpiIdn
{
public:
    ScpiIdn();
    explicit ScpiIdn(const QByteArray& reply);
    ScpiIdn(const ScpiIdn& other);
    ScpiIdn& operator=(const ScpiIdn& other);
    ~ScpiIdn();

    // Throws base::ErrorMessage on a malformed reply or an unknown model; the record is
    // invalid afterwards.
    void parse(const QByteArray& reply);

    bool isValid() const;

    // All getters throw "invalid idn string" on an invalid record.
    const QString& idn() const;
    const QString& manufacturer() const;
    const QString& model() const;
    int tarvoType() const;
    const QString& serialNumber() const;
    const QString& firmwareVersion() const;

    // "<model>, serial no. <serial>, firmware version <firmware>", translated.
    QString toString() const;

private:
    void checkValid() const;
    void clear();

    QString m_idn;
    QString m_manufacturer;
    QString m_model;
    int m_tarvoType;
    QString m_serialNumber;
    QString m_firmwareVersion;
};

} // namespace gui::common
