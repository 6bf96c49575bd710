# The application model: filtering, toasts, properties and actions on fixed snapshots; row
# identity of the port list; refresh, polling and stop against the real scanner; the QML API.
set(MODEL_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

tarnwick_add_test(app_model
    SOURCES ${MODEL_TEST_DIR}/tst_tarnwickmodel.cpp ${MODEL_TEST_DIR}/ModelTestSupport.h
    LIBS TarnwickApp
    TIMEOUT 120)

tarnwick_add_test(app_portlistmodel
    SOURCES ${MODEL_TEST_DIR}/tst_tarnwickportlistmodel.cpp ${MODEL_TEST_DIR}/ModelTestSupport.h
    LIBS TarnwickApp
    TIMEOUT 120)

tarnwick_add_test(app_modelscan
    SOURCES ${MODEL_TEST_DIR}/tst_tarnwickmodelscan.cpp ${MODEL_TEST_DIR}/ModelTestSupport.h
    LIBS TarnwickApp tarnwick-test-support
    TIMEOUT 180)

tarnwick_add_test(app_modelqml
    SOURCES ${MODEL_TEST_DIR}/tst_tarnwickmodelqml.cpp ${MODEL_TEST_DIR}/ModelTestSupport.h
    LIBS TarnwickApp TarnwickAppplugin VantreUIKitplugin Qt6::Qml
    TIMEOUT 120)

# Polling against the listener watch, in a network namespace of the test's own; and every poll a scan
# where the kernel refuses the watch.
tarnwick_add_test(app_polling
    SOURCES ${MODEL_TEST_DIR}/tst_modelpolling.cpp ${MODEL_TEST_DIR}/ModelTestSupport.h
    LIBS TarnwickApp tarnwick-test-support
    TIMEOUT 120)
tarnwick_add_test(app_pollfallback
    SOURCES ${MODEL_TEST_DIR}/tst_modelpollfallback.cpp ${MODEL_TEST_DIR}/ModelTestSupport.h
    LIBS TarnwickApp tarnwick-test-support
    TIMEOUT 120)
