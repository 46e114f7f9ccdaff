# Sign-in against a backend that does not answer: the account screen tells so, and Ok leads back.
wait visible partidasButton within 900
tap partidasButton
wait visible guestButton within 600
frames 10
tap guestButton
wait text "Ok" within 3000
frames 30
screenshot dead-server-alert
tap text "Ok"
wait hidden text "Ok" within 600
