#pragma once

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A kit glyph by name, set like a symbol in a font: pointSize decides the scale (see VantreGlyphs.h for the
// rule), weight the stroke, color the tint. The implicit size is the glyph's ink box at that point size,
// rounded up to whole logical pixels so layouts stay on the pixel grid; the glyph is centred in the item
// at its point size whatever size the item is given. An unknown name has no implicit size and draws nothing.
class VantreSymbol : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(qreal pointSize READ pointSize WRITE setPointSize NOTIFY pointSizeChanged)
    Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY weightChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool valid READ isValid NOTIFY nameChanged)

public:
    explicit VantreSymbol(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    qreal pointSize() const { return m_pointSize; }
    void setPointSize(qreal pointSize);
    int weight() const { return m_weight; }
    void setWeight(int weight);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // Whether a glyph of this name ships.
    bool isValid() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void nameChanged();
    void pointSizeChanged();
    void weightChanged();
    void colorChanged();

private:
    void updateImplicitSize();

    QString m_name;
    qreal m_pointSize = 13.0;
    int m_weight = QFont::Normal;
    QColor m_color = Qt::black;
};
