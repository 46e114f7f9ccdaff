# The menu and the local match's set-up: what works with no backend at all.
wait visible tableroButton within 900
tap tableroButton
wait visible j1Button within 600
frames 30
